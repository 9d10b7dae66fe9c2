// Where the scan runs: here on a local disk, on the worker elsewhere. A
// directory that does not answer: the scan is out, the watch waits for it.
#include "semaphores/scan_handoff.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/dos_worker.h"
#include "sem_fixture.h"

namespace {

// A scheduled semaphore's deletion waits for a scan that is out: it has not
// started, so the breaks and the keys stay free meanwhile.
TEST_F(SemWatchTest, ScheduledDeletionWaitsForAScanThatIsOut) {
    ExitEntry& e = add("DONE.FLG");
    e.errorlevel = 30;
    e.waittime = 5;
    e.deletesemaphore = 1;
    ASSERT_TRUE(file("DONE.FLG"));
    fake::host.worker_needed = true;
    EXPECT_FALSE(poll(kNoon));
    ASSERT_EQ(pending_exit.due, kNoon + 5);
    fake::host.worker_holds = true;
    EXPECT_FALSE(poll(kNoon + 10));  // the next scan, out
    EXPECT_FALSE(fire(kNoon + 11));
    EXPECT_FALSE(fake::host.breaks_held);
    EXPECT_TRUE(exists("DONE.FLG"));
    EXPECT_TRUE(sem_exit_scheduled()) << "the exit waits its turn, it is not dropped";
    fake::host.worker_holds = false;
    EXPECT_FALSE(poll(kNoon + 12));  // back
    FakeExit ended{};
    ASSERT_TRUE(fire(kNoon + 13, &ended));
    EXPECT_EQ(ended.code, 30);
    EXPECT_FALSE(exists("DONE.FLG"));
}

TEST_F(SemWatchTest, ScanOutIsReportedOnceAndNoOtherStartsMeanwhile) {
    fake::host.worker_needed = fake::host.worker_holds = true;
    ASSERT_FALSE(poll(kNoon));
    // Nine passes without a word, the tenth says so, and never again.
    for (uint32_t t = kNoon + 1; t < kNoon + 10; ++t) ASSERT_FALSE(poll(t));
    EXPECT_EQ(out(), "");
    for (uint32_t t = kNoon + 10; t < kNoon + 40; ++t) ASSERT_FALSE(poll(t));
    char shown[CON_PLAIN_SIZE];
    EXPECT_EQ(out(),
              line(std::string(con_plain(semaphore_dir, shown, sizeof shown)) + " : Not responding") + "\r12:00:10  ");
    EXPECT_EQ(fake::host.worker_posts, 1) << "a scan was started while one was out";
    // The exit semaphore that came meanwhile is the scan's when it is back.
    ASSERT_TRUE(file("FDXIT1.5"));
    fake::host.worker_holds = false;
    FakeExit ended{};
    ASSERT_TRUE(poll(kNoon + 40, &ended));
    EXPECT_EQ(ended.code, 5);
    EXPECT_FALSE(exists("FDXIT1.5"));
}

TEST_F(SemWatchTest, ScanBackLateDecidesAsOfItsStart) {
    // Found by the scan of 12:00:00 that came back at 12:00:25: due 60
    // seconds after the scan, its line behind the clock of the pass.
    ExitEntry& e = add("DONE.FLG");
    e.errorlevel = 30;
    e.waittime = 60;
    ASSERT_TRUE(file("DONE.FLG"));
    fake::host.worker_needed = fake::host.worker_holds = true;
    for (uint32_t t = kNoon; t < kNoon + 25; ++t) ASSERT_FALSE(poll(t));
    fake::host.worker_holds = false;
    fake::host.all_bytes.clear();
    ASSERT_FALSE(poll(kNoon + 25));
    EXPECT_EQ(out(), line("Semaphore DONE.FLG found, errorlevel 30, at 250619 12:01:00") + "\r12:00:25  ");
    EXPECT_EQ(pending_exit.due, kNoon + 60);
    // The next scan was due long ago: it follows at once, and finds the
    // exit scheduled already.
    fake::host.all_bytes.clear();
    ASSERT_FALSE(poll(kNoon + 26));
    EXPECT_EQ(fake::host.worker_posts, 2);
    EXPECT_EQ(out(), "");
}

TEST_F(SemWatchTest, DirectoryThatDoesNotAnswerIsNamedAsGiven) {
    const std::string long_dir = "C:\\" + std::string(100, 'D') + "\\";  // beyond a searched name's limits
    const struct {
        std::string dir;
        std::string shown;
    } cases[] = {
        {"C:\\SEM\\", "C:\\SEM\\"},
        {"D:", "D:"},
        {"", "."},  // the current directory
        {long_dir, long_dir},
        {"C:\\\x1b[2J\\", "C:\\?[2J\\"},  // as data, never as control bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        next_row();
        use_semaphore_dir(c.dir);
        fake::host.worker_needed = fake::host.worker_holds = true;
        for (uint32_t t = kNoon; t <= kNoon + 10; ++t) ASSERT_FALSE(poll(t));
        EXPECT_EQ(out(), line(c.shown + " : Not responding") + "\r12:00:10  ");
    }
}

// What the scan decides runs on the program's thread, also where the worker
// runs it: a job that reached the console, the breaks or the exit itself
// would be caught by the fake worker (as these would, from a take and a
// schedule on the worker).
std::vector<std::string> off_thread_calls;
void note_off_thread(const char* service) { off_thread_calls.emplace_back(service); }

void console_from_the_job(void*) { con_printf("from the job\r\n"); }

TEST_F(SemWatchTest, DecisionsOfAScanOnTheWorkerRunOnTheProgramsThread) {
    off_thread_calls.clear();
    fake::host.off_thread = note_off_thread;
    ExitEntry& e = add("DONE.FLG");
    e.errorlevel = 30;
    ASSERT_TRUE(file("DONE.FLG"));
    fake::host.worker_needed = true;
    EXPECT_FALSE(poll(kNoon));
    ASSERT_NE(out().find("Semaphore DONE.FLG found"), std::string::npos) << out();
    ASSERT_TRUE(file("FDXIT1.5"));
    FakeExit ended{};
    ASSERT_TRUE(poll(kNoon + 10, &ended));
    EXPECT_EQ(ended.code, 5);
    EXPECT_EQ(fake::host.worker_posts, 2);
    EXPECT_TRUE(off_thread_calls.empty()) << off_thread_calls.front();

    // The catch itself: the console reached from the job.
    const char arg = 0;
    ASSERT_EQ(dos_worker_post(console_from_the_job, &arg, sizeof arg), 0);
    ASSERT_EQ(off_thread_calls.size(), 1u);
    EXPECT_EQ(off_thread_calls[0], "dos_char_output");
}

}  // namespace
