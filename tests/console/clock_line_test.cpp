/*
 * Checks which values of TARVIK_CLOCK leave the clock out: "off" in any case does, while no value,
 * an empty one or "off " keeps it.
 */
#include "console/clock_line.h"

#include <gtest/gtest.h>

#include "fakes/fake_host.h"
#include "support/local_time.h"
#include "support/scratch_dir.h"

namespace {

struct ClockSetting {
    const char* value;  // null: not set
    bool shown;
};

class ClockLineTest : public ::testing::TestWithParam<ClockSetting> {
  protected:
    void SetUp() override { fake::reset(); }
    void TearDown() override {
        // Unset before clock_init, so that the clock's state, which outlives the test, is back at
        // its default for the next one.
        setting.unset();
        clock_init();
    }
    scratch::Env setting{"TARVIK_CLOCK"};
};

TEST_P(ClockLineTest, TarvikClockOffLeavesTheClockOut) {
    if (GetParam().value)
        setting.set(GetParam().value);
    else
        setting.unset();
    // Comes after the variable is set, since show_clock goes by what clock_init found.
    clock_init();
    show_clock(at(2025, 6, 19, 9, 5, 3));
    EXPECT_EQ(GetParam().shown ? "\r09:05:03  " : "", fake::host.all_bytes);
}

INSTANTIATE_TEST_SUITE_P(Settings, ClockLineTest,
                         ::testing::Values(ClockSetting{nullptr, true}, ClockSetting{"off", false},
                                           ClockSetting{"OFF", false}, ClockSetting{"Off", false},
                                           ClockSetting{"on", true}, ClockSetting{"", true}, ClockSetting{"off ", true},
                                           ClockSetting{"0", true}));

}  // namespace
