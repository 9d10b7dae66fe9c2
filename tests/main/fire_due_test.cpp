#include <sys/stat.h>

#include <string>
#include <vector>

#include "fire_fixture.h"
#include "platform/common/dos_find.h"
#include "platform/dos_file.h"
#include "semaphores/found_semaphore.h"
#include "semaphores/undeletable.h"

namespace {

const uint8_t ALL = EVENT_EVERY_DAY;

TEST_F(FireTest, MarksOnlyTheDateBytesOfTheRecord) {
    start({event_exit(EVENT_MON, ' ', 8, 0, 1, 0, 0x10), event_offset(1, 0, 0x20),
           event_exit(EVENT_MON, ' ', 9, 0, 2, 0, 0x30),
           event_exit(ALL, ' ', 14, 30, 40, event_packed_date(2025, 6, 18), 0x40),
           event_exit(EVENT_MON, ' ', 10, 0, 3, 0, 0x50)},
          at(2025, 6, 19, 10, 0));
    ASSERT_EQ(3, pending_exit.event);
    const std::string before = read_file("EVENT2.FD");

    EXPECT_EQ(NO_EXIT, fire(at(2025, 6, 19, 14, 29, 59)));
    EXPECT_EQ("", fake::host.all_bytes);
    EXPECT_EQ(before, read_file("EVENT2.FD"));
    EXPECT_FALSE(fake::host.breaks_held);

    EXPECT_EQ(40, fire(at(2025, 6, 19, 14, 30)));
    EXPECT_TRUE(fake::host.breaks_held);  // no signal can come between the mark and the exit
    EXPECT_EQ("Event 3, exiting with errorlevel 40\r\r\n", fake::host.all_bytes);
    EXPECT_EQ(with_date(before, 3, event_packed_date(2025, 6, 19)), read_file("EVENT2.FD"));

    // Started again the same day, the event waits for tomorrow.
    fake::host.now = at(2025, 6, 19, 14, 31);
    ASSERT_EQ(NO_EXIT, load());
    EXPECT_EQ(3, pending_exit.event);
    EXPECT_EQ(at(2025, 6, 20, 14, 30), pending_exit.due);
}

// Record 0 is marked like every other record; left unmarked it would fall
// due again at once on every start for the rest of the day.
TEST_F(FireTest, MarksRecordZero) {
    start({event_exit(ALL, ' ', 14, 30, 40, 0, 0x60)}, at(2025, 6, 19, 10, 0));
    ASSERT_EQ(0, pending_exit.event);
    const std::string before = read_file("EVENT2.FD");
    EXPECT_EQ(40, fire(at(2025, 6, 19, 14, 30, 1)));
    EXPECT_EQ("Event 0, exiting with errorlevel 40\r\r\n", fake::host.all_bytes);
    EXPECT_EQ(with_date(before, 0, event_packed_date(2025, 6, 19)), read_file("EVENT2.FD"));

    fake::host.now = at(2025, 6, 19, 14, 31);
    ASSERT_EQ(NO_EXIT, load());
    EXPECT_EQ(at(2025, 6, 20, 14, 30), pending_exit.due);
}

// A pass held up past midnight marks the day on which the exit was taken.
TEST_F(FireTest, DateIsThatOfTheFiringMoment) {
    start({event_exit(ALL, ' ', 23, 59, 41, 0, 0x70)}, at(2025, 6, 19, 10, 0));
    const std::string before = read_file("EVENT2.FD");
    EXPECT_EQ(41, fire(at(2025, 6, 20, 0, 0, 5)));
    EXPECT_EQ(with_date(before, 0, event_packed_date(2025, 6, 20)), read_file("EVENT2.FD"));

    fake::host.now = at(2025, 6, 20, 0, 1);
    ASSERT_EQ(NO_EXIT, load());
    EXPECT_EQ(at(2025, 6, 21, 23, 59), pending_exit.due);
}

TEST_F(FireTest, MissedEventFallsDueAtTheFirstPass) {
    start({event_exit(ALL, ' ', 9, 0, 42)}, at(2025, 6, 19, 10, 0));
    EXPECT_EQ(42, fire(at(2025, 6, 19, 10, 0)));
}

// The file rewritten since start-up so that the event is gone from it:
// nothing is left that could run it again, so nothing is written and the
// event runs with its errorlevel.
struct ChangedCase {
    const char* name;
    std::vector<EventRecord> records;
    size_t cut;  // bytes to keep of the new file; 0 keeps all
};

void PrintTo(const ChangedCase& c, std::ostream* os) { *os << c.name; }

class ChangedRecordTest : public FireTest, public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(ChangedRecordTest, WritesNothingAndRuns) {
    start({event_exit(ALL, ' ', 20, 0, 1), event_exit(ALL, ' ', 14, 30, 40, 0, 0x11)}, at(2025, 6, 19, 10, 0));
    ASSERT_EQ(1, pending_exit.event);
    write_events("EVENT2.FD", GetParam().records);
    std::string now_on_disk = read_file("EVENT2.FD");
    if (GetParam().cut) {
        now_on_disk.resize(GetParam().cut);
        ASSERT_TRUE(dir.write("EVENT2.FD", now_on_disk));
    }
    EXPECT_EQ(40, fire(at(2025, 6, 19, 14, 30)));
    EXPECT_EQ("Event 1, exiting with errorlevel 40\r\r\n", fake::host.all_bytes);
    EXPECT_EQ(now_on_disk, read_file("EVENT2.FD"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedRecordTest,
    ::testing::ValuesIn(std::vector<ChangedCase>{
        {"another_kind", {event_exit(ALL, ' ', 20, 0, 1), event_offset(14, 30, 0x11)}, 0},
        {"another_errorlevel", {event_exit(ALL, ' ', 20, 0, 1), event_exit(ALL, ' ', 14, 30, 41, 0, 0x11)}, 0},
        {"record_gone", {event_exit(ALL, ' ', 20, 0, 1)}, 0},
        {"file_emptied", {}, 0},
        {"record_cut_short", {event_exit(ALL, ' ', 20, 0, 1), event_exit(ALL, ' ', 14, 30, 40, 0, 0x11)}, 43},
    }),
    [](const ::testing::TestParamInfo<ChangedCase>& i) { return std::string(i.param.name); });

// Another program holding the file, or the record, at the moment of firing:
// tried again for two seconds, the clock going on meanwhile. One that lets
// go within them is waited out; one that holds on makes the write-back
// unsafe, so nothing is written and the exit code is 2.
struct HolderCase {
    const char* name;
    int mode;
    int lock_record;  // -1: no record lock
};

int holder_handle = -1;
int waits_left = 0;
// The holder lets go after a number of the retry's pauses.
void let_go_after_waits() {
    if (holder_handle >= 0 && --waits_left == 0) {
        dos_close(holder_handle);
        holder_handle = -1;
    }
}

void PrintTo(const HolderCase& c, std::ostream* os) { *os << c.name; }

class HeldFileTest : public FireTest, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(HeldFileTest, ReportsAndExitsWith2) {
    start({event_exit(ALL, ' ', 20, 0, 1), event_exit(ALL, ' ', 14, 30, 40, 0, 0x11)}, at(2025, 6, 19, 10, 0));
    const std::string before = read_file("EVENT2.FD");
    const int holder = dos_open(path().c_str(), GetParam().mode);
    ASSERT_GE(holder, 0);
    if (GetParam().lock_record >= 0) {
        ASSERT_EQ(0, dos_lock(holder, GetParam().lock_record * 22u, 22));
    }
    const int code = fire(at(2025, 6, 19, 14, 30));
    dos_close(holder);
    EXPECT_EQ(2, code);
    EXPECT_EQ("\r14:30:01  \r14:30:02  " + path() + " : Access denied\r\r\n", fake::host.all_bytes);
    EXPECT_EQ(before, read_file("EVENT2.FD"));
    EXPECT_GE(fake::host.waited_ms, 2000u);
}

TEST_P(HeldFileTest, AHolderThatLetsGoWithinTwoSecondsIsWaitedOut) {
    start({event_exit(ALL, ' ', 20, 0, 1), event_exit(ALL, ' ', 14, 30, 40, 0, 0x11)}, at(2025, 6, 19, 10, 0));
    const std::string before = read_file("EVENT2.FD");
    holder_handle = dos_open(path().c_str(), GetParam().mode);
    ASSERT_GE(holder_handle, 0);
    if (GetParam().lock_record >= 0) {
        ASSERT_EQ(0, dos_lock(holder_handle, GetParam().lock_record * 22u, 22));
    }
    waits_left = 30;  // 1.5 s of pauses
    fake::host.on_wait = let_go_after_waits;
    const int code = fire(at(2025, 6, 19, 14, 30));
    fake::host.on_wait = nullptr;
    if (holder_handle >= 0) dos_close(holder_handle);
    holder_handle = -1;
    EXPECT_EQ(40, code);
    EXPECT_EQ("\r14:30:01  Event 1, exiting with errorlevel 40\r\r\n", fake::host.all_bytes);
    EXPECT_EQ(with_date(before, 1, event_packed_date(2025, 6, 19)), read_file("EVENT2.FD"));
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldFileTest,
                         ::testing::ValuesIn(std::vector<HolderCase>{
                             {"open_deny_all", DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL, -1},
                             {"open_deny_write", DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE, -1},
                             {"record_locked", DOS_ACCESS_READWRITE | DOS_SHARE_DENY_NONE, 1},
                         }),
                         [](const ::testing::TestParamInfo<HolderCase>& i) { return std::string(i.param.name); });

TEST_F(FireTest, RemovedFileReportsAndExitsWith2) {
    start({event_exit(ALL, ' ', 14, 30, 40)}, at(2025, 6, 19, 10, 0));
    ASSERT_EQ(0, remove(path().c_str()));
    EXPECT_EQ(2, fire(at(2025, 6, 19, 14, 30)));
    EXPECT_EQ(path() + " : No such file or directory\r\r\n", fake::host.all_bytes);
}

TEST_F(FireTest, NothingScheduledNeverFires) {
    start({}, at(2025, 6, 19, 10, 0));
    EXPECT_EQ(NO_EXIT, fire(0xFFFFFFFEu));
    EXPECT_EQ("", fake::host.all_bytes);
}

// An exit scheduled by a configured semaphore: the event file is not touched.
struct SemaphoreCase {
    const char* name;
    uint16_t delete_semaphore;
    bool present;
};

void PrintTo(const SemaphoreCase& c, std::ostream* os) { *os << c.name; }

// A semaphore exit scheduled as the watch schedules it: for the file `name`
// in `dir`, found by a search.
class SemaphoreExitTest : public FireTest, public ::testing::WithParamInterface<SemaphoreCase> {};

TEST_P(SemaphoreExitTest, DeletesWhenAskedAndExits) {
    const SemaphoreCase& c = GetParam();
    start({event_exit(ALL, ' ', 14, 30, 40)}, at(2025, 6, 19, 10, 0));
    ASSERT_TRUE(dir.write("DONE.FLG", "x"));
    schedule_semaphore(dir, "DONE.FLG", at(2025, 6, 19, 11, 0), c.delete_semaphore);
    if (!c.present) {
        ASSERT_EQ(0, remove((dir / "DONE.FLG").c_str()));  // taken by someone else, or removed by hand
    }
    // An entry that deletes its file takes it: one found gone was another
    // instance's, and the exit gives way to the event schedule again. One
    // that leaves its file exits whatever became of it.
    if (c.present || !c.delete_semaphore) {
        const std::string before = read_file("EVENT2.FD");
        EXPECT_EQ(30, fire(at(2025, 6, 19, 11, 0)));
        EXPECT_EQ("Semaphore " + (dir / "DONE.FLG") + ", exiting with errorlevel 30\r\r\n", fake::host.all_bytes);
        EXPECT_EQ(c.present && !c.delete_semaphore, !read_file("DONE.FLG").empty());
        EXPECT_EQ(before, read_file("EVENT2.FD")) << "the event file was touched";
    } else {
        EXPECT_EQ(NO_EXIT, fire(at(2025, 6, 19, 11, 0)));
        EXPECT_EQ("Next event: 0, errorlevel  40, at 250619 14:30\r\r\n\r11:00:00  ", fake::host.all_bytes);
        EXPECT_FALSE(sem_exit_scheduled());
        EXPECT_EQ(pending_exit.event, 0);
        EXPECT_EQ(pending_exit.due, at(2025, 6, 19, 14, 30));
        EXPECT_FALSE(fake::host.breaks_held);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SemaphoreExitTest,
                         ::testing::ValuesIn(std::vector<SemaphoreCase>{
                             {"deleted", 1, true},
                             {"kept", 0, true},
                             {"taken_by_another", 1, false},
                             {"gone_and_kept", 0, false},
                         }),
                         [](const ::testing::TestParamInfo<SemaphoreCase>& i) { return std::string(i.param.name); });

// A semaphore's exit that gives way while the event file is held: the file
// is said to be held, and nothing is scheduled (the semaphore's due time is
// spent) until a pass of the wait loop loads the file.
TEST_F(FireTest, AnExitThatGivesWayToAHeldFileLeavesNothingScheduled) {
    start({event_exit(ALL, ' ', 14, 30, 40)}, at(2025, 6, 19, 10, 0));
    ASSERT_TRUE(dir.write("DONE.FLG", "x"));
    schedule_semaphore(dir, "DONE.FLG", at(2025, 6, 19, 11, 0), 1);
    ASSERT_EQ(0, remove((dir / "DONE.FLG").c_str()));  // taken by another instance
    const int holder = dos_open(path().c_str(), DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL);
    ASSERT_GE(holder, 0);
    const int code = fire(at(2025, 6, 19, 11, 0));
    dos_close(holder);
    EXPECT_EQ(NO_EXIT, code);
    EXPECT_NE(std::string::npos, fake::host.all_bytes.find(path() + " : Access denied\r\r\n")) << fake::host.all_bytes;
    EXPECT_EQ(std::string::npos, fake::host.all_bytes.find("Next event"));
    EXPECT_EQ(NOTHING_DUE, pending_exit.due);
    EXPECT_TRUE(events_reload_owed());
    EXPECT_FALSE(fake::host.breaks_held);
}

}  // namespace
