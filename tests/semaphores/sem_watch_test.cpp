// The watch's spacing: a scan at most every 10 seconds, at once after the
// clock was set back.
#include "semaphores/sem_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "sem_fixture.h"

namespace {

TEST_F(SemWatchTest, ScansAtMostEveryTenSeconds) {
    EXPECT_FALSE(poll(kNoon));
    ASSERT_TRUE(file("FDXIT1.5"));
    for (uint32_t t = kNoon + 1; t < kNoon + 10; ++t) EXPECT_FALSE(poll(t)) << t - kNoon;
    EXPECT_TRUE(poll(kNoon + 10));
}

TEST_F(SemWatchTest, ClockSetBackScansAtOnce) {
    EXPECT_FALSE(poll(kNoon));
    ASSERT_TRUE(file("FDXIT1.5"));
    FakeExit ended{};
    EXPECT_TRUE(poll(kNoon - 3600, &ended));  // e.g. the end of summer time
    EXPECT_EQ(ended.code, 5);
}

TEST_F(SemWatchTest, ClockSetBackRestartsTheSpacing) {
    EXPECT_FALSE(poll(kNoon));
    EXPECT_FALSE(poll(kNoon - 3600));
    ASSERT_TRUE(file("FDXIT1.5"));
    EXPECT_FALSE(poll(kNoon - 3595));
    EXPECT_TRUE(poll(kNoon - 3590));
}

}  // namespace
