#include "main/wait_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/clock_line.h"
#include "events/load_events.h"
#include "events/pending_exit.h"
#include "fakes/fake_host.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "fixtures/event_writer.h"
#include "main/keys.h"
#include "platform/dos_file.h"
#include "semaphores/found_semaphore.h"
#include "semaphores/sem_notify.h"
#include "semaphores/sem_watch.h"
#include "settings/settings.h"
#include "support/local_time.h"
#include "support/module_state.h"
#include "support/scratch_dir.h"

namespace {

const uint32_t kNoon = 1750334400u;  // 2025-06-19 12:00:00

class WaitLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        fake::host.now = kNoon;
        exit_list = nullptr;
        keys_use_enhanced(false);
        sem_reset();
        pending_exit_reset();
    }
};

TEST_F(WaitLoopTest, SameSecondOnlyReleasesTheTimeSlice) {
    WaitState state{kNoon, 0, 0, 0};
    wait_loop_pass(&state);
    EXPECT_EQ(fake::host.time_slices, 1);
    EXPECT_EQ(fake::host.all_bytes, "");
    EXPECT_TRUE(fake::host.key_functions.empty());
}

TEST_F(WaitLoopTest, NewSecondShowsTheClockAndPeeks) {
    WaitState state = wait_start();
    wait_loop_pass(&state);
    EXPECT_EQ(state.previous, kNoon);
    EXPECT_EQ(fake::host.all_bytes, "\r12:00:00  ");
    EXPECT_EQ(fake::host.key_functions, (std::vector<uint8_t>{0x01}));
    EXPECT_EQ(fake::host.time_slices, 0);
}

TEST_F(WaitLoopTest, OneKeyPerSecond) {
    fake::host.keys = {0x1E61, 0x3062};  // a, b
    WaitState state = wait_start();
    wait_loop_pass(&state);
    EXPECT_EQ(fake::host.all_bytes, "\r12:00:00  Key pressed: 1e61h\r\r\n");
    wait_loop_pass(&state);  // same second: the second key waits
    EXPECT_EQ(fake::host.keys.size(), 1u);
    wait_loop_pass(&state);
    EXPECT_EQ(fake::host.all_bytes, "\r12:00:00  Key pressed: 1e61h\r\r\n\r12:00:01  Key pressed: 3062h\r\r\n");
    EXPECT_TRUE(fake::host.keys.empty());
}

TEST_F(WaitLoopTest, EnhancedKeyboardPeeksAndReadsWithTheEnhancedFunctions) {
    keys_use_enhanced(true);
    fake::host.keys = {0x8500};
    WaitState state = wait_start();
    wait_loop_pass(&state);
    EXPECT_EQ(fake::host.key_functions, (std::vector<uint8_t>{0x11, 0x10}));
    EXPECT_EQ(fake::host.all_bytes, "\r12:00:00  Key pressed: 8500h\r\r\n");
}

TEST_F(WaitLoopTest, DueExitEndsTheLoopBehindTheClock) {
    pending_exit_schedule_event(kNoon, 33, -1, EventKey{});
    WaitState state = wait_start();
    EXPECT_EQ(exit_code_of([&state] { wait_loop_pass(&state); }), 33) << "the due exit ends the process";
    EXPECT_EQ(fake::host.all_bytes.rfind("\r12:00:00  ", 0), 0u);
}

TEST_F(WaitLoopTest, ScanThatIsOutHoldsUpNothing) {
    // The semaphore scan of the first pass does not come back: each second
    // still has its clock, a key acts, a due exit is taken on time, and the
    // directory is reported once, when the next scan would have started.
    const struct {
        const char* what;
        uint16_t key;  // pressed in the pass at 12:00:15; 0: none
        int code;
        const char* last;  // what that pass writes behind its clock
    } cases[] = {
        {"Alt-Q", 0x1000, 10, "Exiting ...\r\r\n"},
        {"the event due at 12:00:15", 0, 33, ""},
    };
    char kept[sizeof semaphore_dir];
    std::memcpy(kept, semaphore_dir, sizeof kept);
    std::snprintf(semaphore_dir, sizeof semaphore_dir, "C:\\SEM\\");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        sem_reset();
        pending_exit_reset();
        fake::host.worker_needed = fake::host.worker_holds = true;
        if (!c.key) pending_exit_schedule_event(kNoon + 15, 33, -1, EventKey{});
        WaitState state = wait_start();
        int code = NO_EXIT;
        std::string expected;
        for (uint32_t t = kNoon; t <= kNoon + 15 && code == NO_EXIT; ++t) {
            fake::host.now = t;
            if (t == kNoon + 15 && c.key) fake::host.keys = {c.key};
            char clock[16];
            std::snprintf(clock, sizeof clock, "\r12:00:%02u  ", t - kNoon);
            expected += clock;
            if (t == kNoon + 10) expected += std::string("C:\\SEM\\ : Not responding\r\r\n") + clock;
            code = exit_code_of([&state] { wait_loop_pass(&state); });
        }
        expected += c.last;
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(fake::host.all_bytes, expected);
        EXPECT_EQ(fake::host.worker_posts, 1);
    }
    std::memcpy(semaphore_dir, kept, sizeof kept);
}

// Without the clock line the loop sleeps until something can happen: the
// next scan, the scheduled exit; with it, a second at a time.
class IdleWaitTest : public WaitLoopTest {
  protected:
    void SetUp() override {
        WaitLoopTest::SetUp();
        ASSERT_TRUE(dir.ok());
        std::memcpy(kept, semaphore_dir, sizeof kept);
        std::snprintf(semaphore_dir, sizeof semaphore_dir, "%s/", dir.path().c_str());
        task.set("1");
        task_number_reset();
        clock.set("off");
        clock_init();
    }
    void TearDown() override {
        clock.unset();
        clock_init();
        notify.unset();
        sem_reset();
        task_number_reset();
        std::memcpy(semaphore_dir, kept, sizeof kept);
    }
    // Passes until the fake clock reaches `until` (or the process would
    // end): the exit code, or NO_EXIT.
    int run_until(uint32_t until) {
        int code = NO_EXIT;
        while (fake::host.now < until && code == NO_EXIT) code = exit_code_of([this] { wait_loop_pass(&state); });
        return code;
    }

    WaitState state = wait_start();
    char kept[sizeof semaphore_dir];
    scratch::Dir dir;
    scratch::Env task{"TASK"};
    scratch::Env clock{"TARVIK_CLOCK"};
    scratch::Env notify{"TARVIK_NOTIFY"};
};

TEST_F(IdleWaitTest, ClockOffSleepsToTheNextScan) {
    EXPECT_EQ(run_until(kNoon + 60), NO_EXIT);
    // The first pass scans at 12:00:00; then one wait to each next scan.
    EXPECT_EQ(fake::host.idle_waits, (std::vector<unsigned>{10, 10, 10, 10, 10, 10}));
    EXPECT_EQ(fake::host.all_bytes, "") << "no clock line";
}

TEST_F(IdleWaitTest, ClockOffWakesForTheScheduledExit) {
    pending_exit_schedule_event(kNoon + 14, 33, -1, EventKey{});
    EXPECT_EQ(run_until(kNoon + 60), 33);
    EXPECT_EQ(fake::host.now, kNoon + 14) << "fired at its second";
    EXPECT_EQ(fake::host.idle_waits, (std::vector<unsigned>{10, 4}));
}

TEST_F(IdleWaitTest, ClockOnWaitsASecondAtATime) {
    clock.unset();
    clock_init();
    EXPECT_EQ(run_until(kNoon + 5), NO_EXIT);
    EXPECT_EQ(fake::host.idle_waits, (std::vector<unsigned>{1, 1, 1, 1, 1}));
}

TEST_F(IdleWaitTest, ClockOffLooksEverySecondWhileAScanIsOut) {
    fake::host.worker_needed = fake::host.worker_holds = true;
    EXPECT_EQ(run_until(kNoon + 12), NO_EXIT);
    EXPECT_EQ(fake::host.idle_waits, std::vector<unsigned>(12, 1));
    EXPECT_NE(fake::host.all_bytes.find(" : Not responding"), std::string::npos) << "reported after 10 seconds";
    fake::host.worker_holds = false;
}

// TARVIK_NOTIFY=on: the directories the scan reads are watched after it,
// and a notice brings the scan at once, between passes, not at the next
// 10-second scan; the scan decides as ever.
TEST_F(IdleWaitTest, ANoticeBringsTheScanAtOnce) {
    notify.set("on");
    sem_notify_init();
    EXPECT_EQ(run_until(kNoon + 1), NO_EXIT);
    ASSERT_EQ(fake::host.watched.size(), 1u);
    std::string watched = fake::host.watched[0];
    while (watched.size() > dir.path().size() && (watched.back() == '/' || watched.back() == '\\')) watched.pop_back();
    EXPECT_EQ(watched, dir.path()) << "the semaphore directory, where the scan found it";
    ASSERT_EQ(fake::host.idle_waits, (std::vector<unsigned>{10}));
    EXPECT_EQ(run_until(kNoon + 11), NO_EXIT);  // the pass at 12:00:10, its wait to 12:00:20
    // A notice between passes that is no semaphore: a scan, and the wait to
    // the next scan, 10 seconds after it.
    const uint32_t t = state.previous = fake::host.now;
    state.previous_ms = fake::host.monotonic_ms;
    fake::host.notice = true;
    const size_t waits = fake::host.idle_waits.size();
    EXPECT_EQ(exit_code_of([this] { wait_loop_pass(&state); }), NO_EXIT);
    EXPECT_EQ(fake::host.idle_waits.size(), waits) << "the scan, no wait";
    EXPECT_EQ(exit_code_of([this] { wait_loop_pass(&state); }), NO_EXIT);
    EXPECT_EQ(fake::host.idle_waits.back(), 10u);
    // A semaphore made: seen at once, in the second it came.
    state.previous = fake::host.now;
    state.previous_ms = fake::host.monotonic_ms;
    fake::host.monotonic_ms += 2000;
    ASSERT_TRUE(dir.write("FDXIT1.5"));
    fake::host.notice = true;
    EXPECT_EQ(exit_code_of([this] { wait_loop_pass(&state); }), 5);
    EXPECT_EQ(fake::host.now, t + 10);
}

TEST_F(IdleWaitTest, NoticesBringAtMostOneScanASecond) {
    notify.set("on");
    sem_notify_init();
    EXPECT_EQ(run_until(kNoon + 11), NO_EXIT);  // the pass at 12:00:10, its wait to 12:00:20
    const uint32_t t = state.previous = fake::host.now;
    state.previous_ms = fake::host.monotonic_ms;
    fake::host.notice = true;
    wait_loop_pass(&state);  // the scan
    ASSERT_TRUE(dir.write("FDXIT1.5"));
    fake::host.notice = true;
    const size_t waits = fake::host.idle_waits.size();
    EXPECT_EQ(exit_code_of([this] { wait_loop_pass(&state); }), NO_EXIT) << "within the second: waits";
    ASSERT_EQ(fake::host.idle_waits.size(), waits + 1);
    EXPECT_EQ(fake::host.idle_waits.back(), 1u) << "the owed scan at the next pass";
    EXPECT_EQ(exit_code_of([this] { wait_loop_pass(&state); }), 5);
    EXPECT_EQ(fake::host.now, t + 1);
}

TEST_F(IdleWaitTest, NoNoticesUnlessAskedFor) {
    EXPECT_EQ(run_until(kNoon + 1), NO_EXIT);
    EXPECT_TRUE(fake::host.watched.empty());
    EXPECT_EQ(fake::host.idle_prepared, 0) << "the start-up's, not the loop's";
}

// A clock moved while the program waits: the schedule is made anew from the
// event file, as a restart at that moment would make it.
class ClockJumpTest : public WaitLoopTest {
  protected:
    void SetUp() override {
        WaitLoopTest::SetUp();
        ASSERT_TRUE(dir.ok());
        snprintf(system_dir, sizeof system_dir, "%s/", dir.path().c_str());
        task.set("1");
        task_number_reset();
    }
    void TearDown() override { task_number_reset(); }

    void start(const EventRecord& record, uint32_t now) {
        ASSERT_EQ(0, event_file_write((dir / "EVENT1.FD").c_str(), &record, 1));
        fake::host.now = now;
        ASSERT_TRUE(load_events());
        pass();
        fake::host.all_bytes.clear();
    }
    // One pass at the fake clock's time; the exit code when it ended the process, else -1.
    int pass() {
        return exit_code_of([this] { wait_loop_pass(&state); });
    }
    // The clock moves by `seconds` while `real_seconds` pass.
    void move(int64_t seconds, uint64_t real_seconds) {
        fake::host.now = static_cast<uint32_t>(fake::host.now + seconds);
        fake::host.monotonic_ms += real_seconds * 1000;
    }

    WaitState state = wait_start();
    scratch::Dir dir;
    scratch::Env task{"TASK"};
};

TEST_F(ClockJumpTest, ForwardByDaysMakesTheScheduleAnew) {
    // A Monday-only event at 14:00, waited for from Monday 10:00; the machine
    // sleeps until Thursday.
    start(event_exit(EVENT_MON, ' ', 14, 0, 40), at(2025, 6, 23, 10, 0));
    ASSERT_EQ(at(2025, 6, 23, 14, 0), pending_exit.due);
    move(at(2025, 6, 26, 10, 0) - at(2025, 6, 23, 10, 0), 1);
    EXPECT_EQ(-1, pass()) << "a Monday event fired on a Thursday";
    EXPECT_EQ(at(2025, 6, 30, 14, 0), pending_exit.due);
    EXPECT_EQ("\r10:00:00  Next event: 0, errorlevel  40, at 250630 14:00\r\r\n\r10:00:00  ", fake::host.all_bytes);
}

TEST_F(ClockJumpTest, BackAcrossMidnightAfterTheEventRanKeepsItDone) {
    // Fired at 00:10 on the 20th; the clock is then set back to 23:50 the day before.
    start(event_exit(EVENT_EVERY_DAY, ' ', 0, 10, 40, event_packed_date(2025, 6, 20)), at(2025, 6, 20, 0, 10, 30));
    ASSERT_EQ(at(2025, 6, 21, 0, 10), pending_exit.due);
    move(-(20 * 60 + 30), 1);
    EXPECT_EQ(-1, pass());
    EXPECT_EQ(at(2025, 6, 21, 0, 10), pending_exit.due);
    EXPECT_NE(std::string::npos, fake::host.all_bytes.find("Next event: 0, errorlevel  40, at 250621 00:10"));
    // and not when the clock passes 00:10 of the 20th again
    move(21 * 60, 21 * 60);
    EXPECT_EQ(-1, pass());
}

TEST_F(ClockJumpTest, TimeThatPassesIsNoJump) {
    start(event_exit(EVENT_EVERY_DAY, ' ', 14, 0, 40), at(2025, 6, 19, 10, 0));
    struct Step {
        int64_t clock;
        uint64_t real;
    } steps[] = {{1, 1},
                 {3600, 3600} /* a shell held the loop */,
                 {60, 1} /* a fast clock, within bounds */,
                 {-1, 0} /* rounding of whole seconds */};
    for (const Step& st : steps) {
        move(st.clock, st.real);
        EXPECT_EQ(-1, pass());
        EXPECT_EQ(std::string::npos, fake::host.all_bytes.find("Next event")) << st.clock;
    }
}

// The reload after a jump meets the event file held past the retry: said
// once, the old schedule kept but not fired from, and tried again at each
// pass until the file is free. Never an exit with 2 while nothing is due.
TEST_F(ClockJumpTest, AReloadThatFindsTheFileHeldTriesAgainAtTheNextPass) {
    start(event_exit(EVENT_MON, ' ', 14, 0, 40), at(2025, 6, 23, 10, 0));
    const int holder = dos_open((dir / "EVENT1.FD").c_str(), DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL);
    ASSERT_GE(holder, 0);
    move(at(2025, 6, 26, 10, 0) - at(2025, 6, 23, 10, 0), 1);
    EXPECT_EQ(-1, pass());
    EXPECT_EQ("\r10:00:00  \r10:00:01  \r10:00:02  " + (dir / "EVENT1.FD") + " : Access denied\r\r\n",
              fake::host.all_bytes);
    EXPECT_EQ(at(2025, 6, 23, 14, 0), pending_exit.due) << "the schedule it had";
    fake::host.all_bytes.clear();
    move(1, 1);
    EXPECT_EQ(-1, pass());
    EXPECT_EQ(std::string::npos, fake::host.all_bytes.find("Access denied")) << "said once";
    dos_close(holder);
    fake::host.all_bytes.clear();
    move(1, 1);
    EXPECT_EQ(-1, pass());
    EXPECT_NE(std::string::npos, fake::host.all_bytes.find("Next event: 0, errorlevel  40, at 250630 14:00"));
    EXPECT_EQ(at(2025, 6, 30, 14, 0), pending_exit.due);
}

TEST_F(ClockJumpTest, SemaphoreExitStaysAcrossAJump) {
    start(event_exit(EVENT_EVERY_DAY, ' ', 14, 0, 40), at(2025, 6, 19, 10, 0));
    const DosFoundEntry found{};
    ASSERT_TRUE(sem_offer(at(2025, 6, 19, 10, 5), 30, "DONE.FLG", 0, &found));
    move(2 * 86400, 1);
    EXPECT_EQ(30, pass());
}

}  // namespace
