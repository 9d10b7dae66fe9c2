/*
 * Checks the conversions between a 32-bit count of seconds since 1970, its calendar fields and the
 * packed 16-bit DOS date and time. Split and join must be exact inverses, while the packed form
 * loses odd seconds and the years before 1980.
 */
#include "platform/common/dos_calendar.h"

#include <gtest/gtest.h>

#include "support/local_time.h"

namespace {

TEST(DosTime, SplitGivesDateTimeAndWeekday) {
    const struct {
        uint32_t t;
        // Years count from 1900, months from 0 and weekdays from Sunday as 0, so June 2025 is 125
        // and 5.
        int year, mon, mday, hour, min, sec, wday;
    } cases[] = {
        {0, 70, 0, 1, 0, 0, 0, 4},               // a Thursday
        {1750341909u, 125, 5, 19, 14, 5, 9, 4},  // 2025-06-19 14:05:09
        {946857600u, 100, 0, 3, 0, 0, 0, 1},     // 2000-01-03, a Monday
        {951782400u, 100, 1, 29, 0, 0, 0, 2},    // leap day 2000
        {0xFFFFFFFFu, 206, 1, 7, 6, 28, 15, 0},  // the end of the scale, 2106
    };
    for (const auto& c : cases) {
        DosTm tm;
        dos_time_split(c.t, &tm);
        EXPECT_EQ(tm.year, c.year) << c.t;
        EXPECT_EQ(tm.mon, c.mon) << c.t;
        EXPECT_EQ(tm.mday, c.mday) << c.t;
        EXPECT_EQ(tm.hour, c.hour) << c.t;
        EXPECT_EQ(tm.min, c.min) << c.t;
        EXPECT_EQ(tm.sec, c.sec) << c.t;
        EXPECT_EQ(tm.wday, c.wday) << c.t;
        EXPECT_EQ(dos_time_join(&tm), c.t);
    }
}

TEST(DosTime, PackedDateAndTimeRoundTripAtTwoSeconds) {
    const uint32_t t = at(2025, 6, 19, 14, 5, 9);
    uint16_t date, time;
    dos_time_to_packed(t, &date, &time);
    EXPECT_EQ(date, (45 << 9) | (6 << 5) | 19);
    // Seconds are stored halved: 9 becomes 4 and comes back as 8, hence t - 1 below.
    EXPECT_EQ(time, (14 << 11) | (5 << 5) | 4);
    EXPECT_EQ(dos_packed_to_time(date, time), t - 1);
    EXPECT_EQ(dos_packed_date_to_time(date), at(2025, 6, 19, 0, 0, 0));
}

TEST(DosTime, PackedDateCoversTheWholeScale) {
    uint16_t date, time;
    // A date before 1980 becomes the first packed day, and its time of 10:00 is dropped too.
    dos_time_to_packed(at(1975, 5, 5, 10, 0, 0), &date, &time);
    EXPECT_EQ(dos_packed_to_time(date, time), at(1980, 1, 1, 0, 0, 0));
    dos_time_to_packed(0xFFFFFFFFu, &date, &time);
    EXPECT_EQ(dos_packed_to_time(date, time), 0xFFFFFFFFu - 1);
}

}  // namespace
