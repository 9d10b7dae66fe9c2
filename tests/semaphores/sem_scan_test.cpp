// One scan: planned for the settings as they are, each entry decided in
// its turn, those the work space has no room for too.
#include "semaphores/sem_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "sem_fixture.h"

namespace {

// The scan is planned once for the settings; whatever a test (or a
// reading of the settings) changes between two scans, the next scan
// follows the settings as they are then.
TEST_F(SemWatchTest, TheScanFollowsSettingsChangedBetweenScans) {
    ASSERT_TRUE(file("OLD.FLG") && file("NEW.FLG") && file("HOLD.FLG") && file("FDXIT2.4") && file("LATE.FLG"));
    ASSERT_TRUE(file("MOVED.FLG", 0, &elsewhere));
    enum Change { RENAMED, HELD, ADDED, REMOVED, MOVED, OTHER_TASK };
    const struct {
        Change change;
        const char* found;  // in the second scan's lines ("": no semaphore)
        bool old_found;     // OLD.FLG found again
    } cases[] = {
        {RENAMED, "Semaphore NEW.FLG found", false}, {HELD, "", false},
        {ADDED, "Semaphore LATE.FLG found", true},   {REMOVED, "", false},
        {MOVED, "Semaphore MOVED.FLG found", false}, {OTHER_TASK, "Semaphore FDXIT2.4, exiting", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.change));
        next_row();
        set_task("1");
        use_semaphore_dir(dir.path() + "/");
        ExitEntry& e = add("OLD.FLG");
        e.waittime = 100;
        EXPECT_FALSE(poll(kNoon));
        ASSERT_NE(out().find("Semaphore OLD.FLG found"), std::string::npos);
        pending_exit_clear();
        fake::reset();
        sem_reset();
        switch (c.change) {
        case RENAMED: std::snprintf(e.semaphore, sizeof e.semaphore, "NEW.FLG"); break;
        case HELD: std::snprintf(e.ifnotexist, sizeof e.ifnotexist, "HOLD.FLG"); break;
        case ADDED: add("LATE.FLG").waittime = 5; break;
        case REMOVED: exit_list = nullptr; break;
        case MOVED:
            use_semaphore_dir(elsewhere.path() + "/");
            std::snprintf(e.semaphore, sizeof e.semaphore, "MOVED.FLG");
            break;
        case OTHER_TASK: set_task("2"); break;
        }
        poll(kNoon + 10);
        if (c.found[0])
            EXPECT_NE(out().find(c.found), std::string::npos) << out();
        else
            EXPECT_EQ(out().find("Semaphore"), std::string::npos) << out();
        EXPECT_EQ(out().find("Semaphore OLD.FLG found") != std::string::npos, c.old_found) << out();
    }
}

TEST_F(SemWatchTest, EntriesBeyondTheScansWorkSpaceKeepTheirTurn) {
    // Forty entries, each due earlier than the one before: every one is
    // scheduled in its turn, also those the scan has no room for.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "DONE" + std::to_string(i) + ".FLG";
        ASSERT_TRUE(file(name));
        ExitEntry& e = add(name.c_str());
        std::snprintf(e.semaphore, sizeof e.semaphore, "%s", name.c_str());
        e.errorlevel = static_cast<int16_t>(100 + i);
        e.waittime = 1000 - i;
    }
    EXPECT_FALSE(poll(kNoon));
    EXPECT_EQ(count(out(), " found, errorlevel "), 40u);
    EXPECT_NE(out().find("Semaphore DONE39.FLG found, errorlevel 139"), std::string::npos);
    EXPECT_LT(out().find("DONE31.FLG found"), out().find("DONE32.FLG found"));
    EXPECT_EQ(pending_exit.due, kNoon + 1000 - 39);
    EXPECT_EQ(pending_exit.errorlevel, 139);
}

}  // namespace
