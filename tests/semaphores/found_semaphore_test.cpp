// What the program's thread does with a file an entry found: its exit
// scheduled for its due time and errorlevel (when earlier than the
// scheduled one), the found line, its firing; the ifnotexist condition that
// holds an entry back.
#include "semaphores/found_semaphore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "events/load_events.h"
#include "fixtures/event_writer.h"
#include "sem_fixture.h"

namespace {

// The scan at 12:00:00 only schedules, with due = 12:00:00 + 60 seconds; the exit and the deletion
// are left to fire. The file is written in lower case and still matches the entry, whose spelling
// is the one shown and kept in the path.
TEST_F(SemWatchTest, WaitTimeCountsFromTheFirstScan) {
    ExitEntry& e = add("DONE.FLG");
    e.errorlevel = 30;
    e.waittime = 60;
    e.deletesemaphore = 1;
    ASSERT_TRUE(file("done.flg"));
    EXPECT_FALSE(poll(kNoon));
    const std::string found = line("Semaphore DONE.FLG found, errorlevel 30, at 250619 12:01:00") + "\r12:00:00  ";
    EXPECT_EQ(out(), found);
    EXPECT_EQ(pending_exit.due, kNoon + 60);
    EXPECT_EQ(pending_exit.errorlevel, 30);
    // An event index of -1 marks an exit that belongs to a semaphore and not to an event.
    EXPECT_EQ(pending_exit.event, -1);
    EXPECT_EQ(std::string(scheduled_semaphore.path), dir.path() + "/DONE.FLG");
    EXPECT_EQ(scheduled_semaphore.delete_semaphore, 1);

    // These scans find the file again. Counting the wait from each of them would push the exit
    // back without end.
    for (uint32_t t = kNoon + 10; t <= kNoon + 50; t += 10) EXPECT_FALSE(poll(t));
    EXPECT_EQ(out(), found) << "later scans print nothing more";
    EXPECT_EQ(pending_exit.due, kNoon + 60);

    // One second early nothing happens; the due second itself is enough.
    EXPECT_FALSE(fire(kNoon + 59));
    FakeExit ended{};
    ASSERT_TRUE(fire(kNoon + 60, &ended));
    EXPECT_EQ(ended.code, 30);
    EXPECT_EQ(out(), found + line("Semaphore " + dir.path() + "/DONE.FLG, exiting with errorlevel 30"));
    EXPECT_FALSE(exists("done.flg"));
}

// With sincetime set, due is the file's stamp plus sincetime; otherwise it is the scan's time plus
// waittime. In the third row the odd stamp kNoon - 101 reads as kNoon - 102, and adding 300 gives
// kNoon + 198.
TEST_F(SemWatchTest, DueTimeFromSinceTimeOrWaitTime) {
    const struct {
        int32_t sincetime;
        int32_t waittime;
        uint32_t stamp;
        uint32_t due;
    } cases[] = {
        {300, 0, kNoon - 600, kNoon - 300},     // older than sincetime: due at once
        {300, 5000, kNoon - 100, kNoon + 200},  // sincetime wins over waittime
        {300, 0, kNoon - 101, kNoon + 198},     // stamps have 2-second resolution
        {0, 0, kNoon - 5000, kNoon},            // neither: due now
        {0, 45, kNoon - 5000, kNoon + 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sincetime);
        SCOPED_TRACE(c.waittime);
        next_row();
        ExitEntry& e = add("GO.SEM");
        e.errorlevel = 4;
        e.sincetime = c.sincetime;
        e.waittime = c.waittime;
        ASSERT_TRUE(file("GO.SEM", c.stamp));
        // Even a due time already past does not end the process here, because poll only schedules
        // for an entry.
        EXPECT_FALSE(poll(kNoon));
        EXPECT_EQ(pending_exit.due, c.due);
    }
}

// The stamp 11:50:00 plus 300 seconds gives 11:55:00, five minutes before the scan. The found line
// shows that past time as it is, and the first fire afterwards exits.
TEST_F(SemWatchTest, DueAtOnceExitsAtTheNextDueCheck) {
    ExitEntry& e = add("GO.SEM");
    e.errorlevel = 9;
    e.sincetime = 300;
    ASSERT_TRUE(file("GO.SEM", kNoon - 600));
    EXPECT_FALSE(poll(kNoon));
    EXPECT_EQ(out(), line("Semaphore GO.SEM found, errorlevel 9, at 250619 11:55:00") + "\r12:00:00  ");
    FakeExit ended{};
    ASSERT_TRUE(fire(kNoon + 1, &ended));
    EXPECT_EQ(ended.code, 9);
    EXPECT_TRUE(exists("GO.SEM")) << "deletesemaphore not set";
}

// An entry's errorlevel of 0 takes the number from the found file's extension, and text that is no
// number gives 0. Any other value wins over the extension and is cut to its low byte: -1 becomes
// 255, and 256 becomes 0, which forces errorlevel 0 even for RESULT.7.
TEST_F(SemWatchTest, ScheduledErrorlevel) {
    const struct {
        int16_t errorlevel;
        const char* file;
        int scheduled;
    } cases[] = {
        {0, "RESULT.7", 7},     {256, "RESULT.7", 0},  {0, "RESULT.ABC", 0}, {0, "RESULT", 0},
        {-1, "RESULT.7", 255},  {0, "RESULT.300", 44}, {20, "RESULT.7", 20}, {0, "RESULT.+8", 8},
        {0, "result.7.tmp", 7},  // a long name: the text after the first dot
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        next_row();
        add("RESULT.*").errorlevel = c.errorlevel;
        ASSERT_TRUE(file(c.file));
        EXPECT_FALSE(poll(kNoon));
        EXPECT_EQ(pending_exit.errorlevel, c.scheduled);
        // The comma ends the number, so that a 7 cannot be found in a longer one such as 70.
        EXPECT_NE(out().find("errorlevel " + std::to_string(c.scheduled) + ","), std::string::npos) << out();
        FakeExit ended{};
        ASSERT_TRUE(fire(kNoon, &ended));
        EXPECT_EQ(ended.code, c.scheduled);
        // The entry does not delete its file, and all rows use the pattern RESULT.* in one
        // directory: a file left behind would match in the next row too.
        ASSERT_TRUE(remove(c.file));
    }
}

// The found line carries the due date, while the clock line after it shows the scan's time, 60
// seconds earlier. The second row crosses midnight: scanned at 23:59:00, due on the 3rd at
// 00:00:00, with the year 2000 shown as 00.
TEST_F(SemWatchTest, FoundLineShowsTheDueDateAndTime) {
    const struct {
        uint32_t due;
        const char* shown;
        const char* clock;  // the fresh clock line: the scan's time
    } cases[] = {
        {1750341909u, "250619 14:05:09", "\r14:04:09  "},
        {946857600u, "000103 00:00:00", "\r23:59:00  "},
    };
    ASSERT_TRUE(file("GO.SEM"));
    for (const auto& c : cases) {
        next_row();
        add("GO.SEM").waittime = 60;
        EXPECT_FALSE(poll(c.due - 60));
        EXPECT_EQ(out(), line(std::string("Semaphore GO.SEM found, errorlevel 0, at ") + c.shown) + c.clock);
    }
}

// The condition is a pattern too, and it is tested again at each scan. While it holds the entry
// back, nothing is printed or scheduled.
TEST_F(SemWatchTest, IfNotExistHoldsTheEntryWhileItsFileExists) {
    ExitEntry& e = add("DONE.FLG");
    e.errorlevel = 30;
    std::snprintf(e.ifnotexist, sizeof e.ifnotexist, "BLOCK.*");
    // The third file goes to the current directory, to show later that a match there does not
    // block.
    ASSERT_TRUE(file("DONE.FLG") && file("BLOCK.FLG") && file("BLOCK.FLG", 0, &elsewhere));
    EXPECT_FALSE(poll(kNoon));
    EXPECT_FALSE(poll(kNoon + 10));
    EXPECT_EQ(pending_exit.due, kNothing);
    EXPECT_EQ(out(), "");
    // Only the one in the semaphore directory counts.
    ASSERT_TRUE(remove("BLOCK.FLG"));
    EXPECT_FALSE(poll(kNoon + 20));
    // The due time counts from the scan that let the entry through, not from the first one at
    // kNoon that saw DONE.FLG.
    EXPECT_EQ(pending_exit.due, kNoon + 20);
    // Once scheduled, the exit is not withdrawn when the condition returns.
    ASSERT_TRUE(file("BLOCK.FLG"));
    EXPECT_FALSE(poll(kNoon + 30));
    FakeExit ended{};
    ASSERT_TRUE(fire(kNoon + 30, &ended));
    EXPECT_EQ(ended.code, 30);
}

// Both are due at kNoon + 30. A later entry must be strictly earlier to displace the one
// scheduled, so the order of the list decides a tie, and the entry that loses prints no found
// line.
TEST_F(SemWatchTest, EqualDueTimesKeepTheEarlierEntry) {
    ExitEntry& a = add("A.SEM");
    a.errorlevel = 1;
    a.waittime = 30;
    ExitEntry& b = add("B.SEM");
    b.errorlevel = 2;
    b.waittime = 30;
    ASSERT_TRUE(file("A.SEM") && file("B.SEM"));
    EXPECT_FALSE(poll(kNoon));
    EXPECT_EQ(pending_exit.errorlevel, 1);
    EXPECT_EQ(std::string(scheduled_semaphore.path), dir.path() + "/A.SEM");
    EXPECT_EQ(out(), line("Semaphore A.SEM found, errorlevel 1, at 250619 12:00:30") + "\r12:00:00  ");
}

// Each entry beats the one before it: A is due at +60, B at +30. For *.OLD the stamps plus 100
// give X +40, Y +10 and Z +30, so Y.OLD is scheduled.
TEST_F(SemWatchTest, EarlierDueTimeTakesOver) {
    add("A.SEM").waittime = 60;
    ExitEntry& b = add("B.SEM");
    b.waittime = 30;
    b.errorlevel = 2;
    // Among the matches of one pattern the earliest stamp wins, whatever the order.
    ExitEntry& c = add("*.OLD");
    c.sincetime = 100;
    c.errorlevel = 3;
    // Y.OLD, the oldest, is written between the other two, so that taking simply the first or last
    // one written would not pass.
    ASSERT_TRUE(file("A.SEM") && file("B.SEM") && file("X.OLD", kNoon - 60) && file("Y.OLD", kNoon - 90) &&
                file("Z.OLD", kNoon - 70));
    EXPECT_FALSE(poll(kNoon));
    EXPECT_EQ(pending_exit.due, kNoon + 10);
    EXPECT_EQ(pending_exit.errorlevel, 3);
    EXPECT_EQ(std::string(scheduled_semaphore.path), dir.path() + "/Y.OLD");
    // A and B were each the earliest when their turn came, so both lines were printed before the
    // exit was taken over.
    EXPECT_NE(out().find("Semaphore A.SEM found"), std::string::npos);
    EXPECT_NE(out().find("Semaphore B.SEM found"), std::string::npos);
}

// The event is due at kNoon + 30. A semaphore due later or in the same second leaves it alone and
// prints nothing; only kNoon + 29 replaces it.
TEST_F(SemWatchTest, ScheduledEventIsDisplacedOnlyByAnEarlierTime) {
    const struct {
        int32_t waittime;
        bool displaced;
    } cases[] = {{60, false}, {30, false}, {29, true}};
    ASSERT_TRUE(file("GO.SEM"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waittime);
        next_row();
        // This must follow next_row, which clears the pending exit.
        pending_exit_schedule_event(kNoon + 30, 40, 3, EventKey{});
        ExitEntry& e = add("GO.SEM");
        e.errorlevel = 7;
        e.waittime = c.waittime;
        EXPECT_FALSE(poll(kNoon));
        if (c.displaced) {
            EXPECT_EQ(pending_exit.due, kNoon + 29);
            EXPECT_EQ(pending_exit.event, -1);
            EXPECT_EQ(pending_exit.errorlevel, 7);
        } else {
            EXPECT_EQ(pending_exit.due, kNoon + 30);
            EXPECT_EQ(pending_exit.event, 3);
            EXPECT_EQ(pending_exit.errorlevel, 40);
            // An empty path means that the scheduled exit is not a semaphore's.
            EXPECT_EQ(scheduled_semaphore.path[0], '\0');
            EXPECT_EQ(out(), "");
        }
    }
}

// A scheduled exit is never withdrawn, but an entry that deletes its file
// takes it at the exit: found gone, it was another instance's, and the
// schedule is what it would be without it.
TEST_F(SemWatchTest, ScheduledExitAfterTheFileVanishedStandsUnlessItIsATake) {
    // The value goes into deletesemaphore: with 0 the exit stands without its file, with 1 it
    // needs the file to take.
    for (const uint16_t take : {0, 1}) {
        SCOPED_TRACE(take);
        next_row();
        // The daily event at 12:05 with errorlevel 40 is what the schedule must fall back to, at
        // kNoon + 300.
        const EventRecord event = event_exit(EVENT_EVERY_DAY, ' ', 12, 5, 40);
        ASSERT_EQ(event_file_write((dir / "EVENT1.FD").c_str(), &event, 1), 0);
        // next_row has reset the fake host, and no poll has set the clock yet when the events are
        // loaded.
        fake::host.now = kNoon;
        load_events();
        ExitEntry& e = add("DONE.FLG");
        e.errorlevel = 30;
        e.waittime = 60;
        e.deletesemaphore = take;
        ASSERT_TRUE(file("DONE.FLG"));
        EXPECT_FALSE(poll(kNoon));
        ASSERT_TRUE(remove("DONE.FLG"));
        // A scan that no longer finds the file does not withdraw the exit; whether the file is
        // there matters only when it fires.
        EXPECT_FALSE(poll(kNoon + 10));
        EXPECT_EQ(pending_exit.due, kNoon + 60);
        // Drops the found line, so that the checks below see only what the firing prints.
        fake::reset();
        FakeExit ended{};
        if (!take) {
            ASSERT_TRUE(fire(kNoon + 60, &ended));
            EXPECT_EQ(ended.code, 30);
            EXPECT_EQ(out(), line("Semaphore " + dir.path() + "/DONE.FLG, exiting with errorlevel 30"));
            continue;
        }
        // The deletion finds no file, so fire returns without ending the process and prints the
        // event that is next again.
        ASSERT_FALSE(fire(kNoon + 60, &ended));
        EXPECT_EQ(out(), line("Next event: 0, errorlevel  40, at 250619 12:05") + "\r12:01:00  ");
        EXPECT_FALSE(sem_exit_scheduled());
        EXPECT_EQ(pending_exit.event, 0) << "the event schedule is back";
        EXPECT_EQ(pending_exit.due, kNoon + 300);
        EXPECT_FALSE(fake::host.breaks_held);
        // Written again, it is a new semaphore.
        ASSERT_TRUE(file("DONE.FLG"));
        // The wait starts afresh at this scan: 70 + 60 = 130, which is before the event at 300 and
        // so displaces it.
        EXPECT_FALSE(poll(kNoon + 70));
        EXPECT_EQ(pending_exit.due, kNoon + 130);
        EXPECT_TRUE(sem_exit_scheduled());
    }
}

// The key entry stands first and has no wait. If it took part, it would be due at the same second
// as GO.SEM and win the tie with 20; the 5 shows that it is passed over and that the walk goes on
// to the next entry.
TEST_F(SemWatchTest, EntriesWithoutSemaphoreAreSkipped) {
    ExitEntry& key = add("");
    key.errorlevel = 20;
    key.scancode = 0x3B00;
    std::snprintf(key.key, sizeof key.key, "F1");
    add("GO.SEM").errorlevel = 5;
    ASSERT_TRUE(file("GO.SEM"));
    EXPECT_FALSE(poll(kNoon));
    EXPECT_EQ(pending_exit.errorlevel, 5);
}

}  // namespace
