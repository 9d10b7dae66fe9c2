// The FD exit semaphores, FDXIT<task>.*: found in the semaphore directory
// first of all, taken (deleted) and ended on with the errorlevel they name.
#include "semaphores/sem_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "sem_fixture.h"

namespace {

// The exit comes from inside poll, so no entry and no fire are needed. The number handed over is
// the extension read as a number in 16 bits, and the batch file sees its low byte: 300 gives 300 -
// 256 = 44, -1 gives 255, 70000 gives 70000 - 65536 = 4464 and then 112.
TEST_F(SemWatchTest, ExitSemaphoreIsDeletedAndNamesTheErrorlevel) {
    const struct {
        const char* task;
        const char* file;
        const char* shown;  // the name in the exit line
        int requested;      // the number handed to the exit
        int code;           // what the batch file sees
    } cases[] = {
        {"1", "FDXIT1.5", "FDXIT1.5", 5, 5},
        {"1", "fdxit1.7", "FDXIT1.7", 7, 7},
        {"1", "FDXIT1.ABC", "FDXIT1.ABC", 0, 0},
        {"1", "FDXIT1.300", "FDXIT1.300", 300, 44},
        {"1", "FDXIT1.12X", "FDXIT1.12X", 12, 12},
        {"1", "FDXIT1.-1", "FDXIT1.-1", -1, 255},
        {"1", "FDXIT1", "FDXIT1", 0, 0},                   // no extension: errorlevel 0
        {"1", "fdxit1.70000", "fdxit1.70000", 4464, 112},  // a long name; 16-bit conversion
        {"-2", "FDXIT-2.9", "FDXIT-2.9", 9, 9},
        {"17", "FDXIT17.1", "FDXIT17.1", 1, 1},
    };
    // Every row polls at the same kNoon, so the scan state and the output are reset first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fake::reset();
        sem_reset();
        set_task(c.task);
        ASSERT_TRUE(file(c.file));
        FakeExit ended{};
        ASSERT_TRUE(poll(kNoon, &ended));
        EXPECT_EQ(ended.requested, c.requested);
        EXPECT_EQ(ended.code, c.code);
        // The line shows the requested number, not the low byte: FDXIT1.300 prints 300 although
        // the process ends with 44.
        EXPECT_EQ(out(), line("Semaphore " + std::string(c.shown) + ", exiting with errorlevel " +
                              std::to_string(c.requested)));
        EXPECT_FALSE(exists(c.file));
    }
}

// SetUp makes this task 1. The names miss FDXIT1 narrowly: another number, one that starts with 1,
// none, a letter before or behind, a minus sign.
TEST_F(SemWatchTest, OtherTasksExitSemaphoresStay) {
    for (const char* name : {"FDXIT2.5", "FDXIT10.5", "FDXIT.5", "XFDXIT1.5", "FDXIT1X.5", "FDXIT-1.5"})
        ASSERT_TRUE(file(name)) << name;
    EXPECT_FALSE(poll(kNoon));
    EXPECT_EQ(out(), "");
    for (const char* name : {"FDXIT2.5", "FDXIT10.5", "FDXIT.5", "XFDXIT1.5", "FDXIT1X.5", "FDXIT-1.5"})
        EXPECT_TRUE(exists(name)) << name;
}

// Which of the two the scan meets first is left open. The test takes the errorlevel it ended with,
// 5 or 6, to tell which file must be gone and which must remain for a later run.
TEST_F(SemWatchTest, OnlyTheFirstExitSemaphoreIsUsed) {
    ASSERT_TRUE(file("FDXIT1.5") && file("FDXIT1.6"));
    FakeExit ended{};
    ASSERT_TRUE(poll(kNoon, &ended));
    const std::string used = "FDXIT1." + std::to_string(ended.code);
    const std::string other = ended.code == 5 ? "FDXIT1.6" : "FDXIT1.5";
    ASSERT_TRUE(ended.code == 5 || ended.code == 6);
    EXPECT_FALSE(exists(used));
    EXPECT_TRUE(exists(other));
}

// DONE.FLG would be due at once, yet the scan ends on FDXIT1.3 before any entry is looked at, so
// there is no found line and the file stays.
TEST_F(SemWatchTest, ExitSemaphoreGoesBeforeConfiguredFiles) {
    add("DONE.FLG").errorlevel = 30;
    ASSERT_TRUE(file("DONE.FLG") && file("FDXIT1.3"));
    FakeExit ended{};
    ASSERT_TRUE(poll(kNoon, &ended));
    EXPECT_EQ(ended.code, 3);
    EXPECT_EQ(out(), line("Semaphore FDXIT1.3, exiting with errorlevel 3"));
    EXPECT_TRUE(exists("DONE.FLG"));
}

}  // namespace
