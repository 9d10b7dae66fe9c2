// Directories as long as their buffers hold: the names made behind them
// that no longer fit are refused or find nothing, never cut. Run under the
// sanitizers too, where a write past any buffer fails the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/exit_codes.h"
#include "events/load_events.h"
#include "events/pending_exit.h"
#include "fakes/fake_host.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "main/startup.h"
#include "semaphores/sem_watch.h"
#include "settings/settings.h"
#include "support/module_state.h"
#include "support/scratch_dir.h"

namespace {

using fake::device;

class LongDirectories : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        task.set("32767");
        task_number_reset();
        settings_clear();
        sem_reset();
    }
    void TearDown() override {
        settings_clear();
        task_number_reset();
        system_dir[0] = semaphore_dir[0] = '\0';
    }
    scratch::Env task{"TASK"};
};

TEST_F(LongDirectories, EventFileNameThatDoesNotFitIsRefused) {
    // 127 characters of directory leave no room for EVENT32767.FD: the name
    // is not cut (a cut name may open another file); the report names it
    // whole and the exit code is that of an event file that can't be opened.
    const std::string d = "/" + std::string(125, 'E') + "/";
    snprintf(system_dir, sizeof system_dir, "%s", d.c_str());
    EXPECT_EQ(exit_code_of(startup_events), EXIT_STARTUP_FAILED);
    EXPECT_EQ(fake::host.all_bytes, device(d + "EVENT32767.FD : File name too long\r\n"));
}

TEST_F(LongDirectories, SemaphoreNamesThatDoNotFitFindNothing) {
    // A full-length semaphore directory: the exit semaphore's pattern and a
    // bare configured name don't fit behind it; the scan finds nothing and
    // the program goes on waiting.
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string d = "/" + std::string(125, 'S') + "/";
    snprintf(semaphore_dir, sizeof semaphore_dir, "%s", d.c_str());
    ASSERT_TRUE(dir.write("TARVIK.CFG", "/semaphore=" + std::string(79, 'N') + " /errorlevel=3\r\n"));
    ASSERT_EQ(exit_code_of([&] { startup_settings((dir / "TARVIK.EXE").c_str()); }), NO_EXIT)
        << "settings refused: " << fake::host.all_bytes;
    pending_exit_clear();
    fake::reset();
    EXPECT_NO_THROW(sem_poll(1750334400u));
    EXPECT_EQ(pending_exit.due, NOTHING_DUE);
    EXPECT_EQ(fake::host.all_bytes, "");
}

}  // namespace
