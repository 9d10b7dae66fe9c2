#include "main/wait_loop.h"

#include <gtest/gtest.h>

#include "events/events.h"
#include "fakes/fake_host.h"
#include "main/keys.h"
#include "semaphores/sem_watch.h"
#include "settings/settings.h"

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
        pending_exit = PendingExit{};
        pending_exit.due = 0xFFFFFFFFu;
        pending_exit.event = -1;
    }
};

TEST_F(WaitLoopTest, SameSecondOnlyReleasesTheTimeSlice) {
    uint32_t previous = kNoon;
    wait_loop_pass(&previous);
    EXPECT_EQ(fake::host.time_slices, 1);
    EXPECT_EQ(fake::host.all_bytes, "");
    EXPECT_TRUE(fake::host.key_functions.empty());
}

TEST_F(WaitLoopTest, NewSecondShowsTheClockAndPeeks) {
    uint32_t previous = 0xFFFFFFFFu;
    wait_loop_pass(&previous);
    EXPECT_EQ(previous, kNoon);
    EXPECT_EQ(fake::host.all_bytes, "\r12:00:00  ");
    EXPECT_EQ(fake::host.key_functions, (std::vector<uint8_t>{0x01}));
    EXPECT_EQ(fake::host.time_slices, 0);
}

TEST_F(WaitLoopTest, OneKeyPerSecond) {
    fake::host.keys = {0x1E61, 0x3062};  // a, b
    uint32_t previous = 0xFFFFFFFFu;
    wait_loop_pass(&previous);
    EXPECT_EQ(fake::host.all_bytes, "\r12:00:00  Key pressed: 1e61h\r\r\n");
    wait_loop_pass(&previous);  // same second: the second key waits
    EXPECT_EQ(fake::host.keys.size(), 1u);
    wait_loop_pass(&previous);
    EXPECT_EQ(fake::host.all_bytes,
              "\r12:00:00  Key pressed: 1e61h\r\r\n\r12:00:01  Key pressed: 3062h\r\r\n");
    EXPECT_TRUE(fake::host.keys.empty());
}

TEST_F(WaitLoopTest, EnhancedKeyboardPeeksAndReadsWithTheEnhancedFunctions) {
    keys_use_enhanced(true);
    fake::host.keys = {0x8500};
    uint32_t previous = 0xFFFFFFFFu;
    wait_loop_pass(&previous);
    EXPECT_EQ(fake::host.key_functions, (std::vector<uint8_t>{0x11, 0x10}));
    EXPECT_EQ(fake::host.all_bytes, "\r12:00:00  Key pressed: 8500h\r\r\n");
}

TEST_F(WaitLoopTest, DueExitEndsTheLoopBehindTheClock) {
    pending_exit.due = kNoon;
    pending_exit.errorlevel = 33;
    pending_exit.event = -1;
    uint32_t previous = 0xFFFFFFFFu;
    try {
        wait_loop_pass(&previous);
        FAIL() << "the due exit did not end the process";
    } catch (const FakeExit& e) {
        EXPECT_EQ(e.code, 33);
    }
    EXPECT_EQ(fake::host.all_bytes.rfind("\r12:00:00  ", 0), 0u);
}

}  // namespace
