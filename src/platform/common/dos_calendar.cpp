/*
 * Converts between seconds, split fields and DOS's packed words, with the day number since
 * 1970-01-01 as the common ground. Both directions count years from 1 March, in eras of 400 years
 * (146097 days), so that the leap day falls at a year's end. The packed conversions go through the
 * split and the join.
 */
#include "platform/common/dos_calendar.h"

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // January and February belong to the year before: 1970-01-01 is counted in 1969.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the days from 0000-03-01 to 1970-01-01: for that last date era 4 and doe 135080
    // give 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

void dos_time_split(uint32_t t, DosTm* out) {
    const int64_t days = t / 86400;
    const uint32_t rem = t % 86400;
    out->hour = static_cast<int>(rem / 3600);
    out->min = static_cast<int>(rem / 60 % 60);
    out->sec = static_cast<int>(rem % 60);
    out->wday = static_cast<int>((days + 4) % 7);  // 1970-01-01 was a Thursday

    const int64_t z = days + 719468;
    const int64_t era = z / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days are taken out before dividing; the last term keeps an era's final day, doe
    // 146096, in year 399 instead of 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
    out->year = static_cast<int>(y - 1900);
    out->mon = static_cast<int>(m) - 1;
    out->mday = static_cast<int>(d);
}

uint32_t dos_time_join(const DosTm* tm) {
    const int64_t days =
        days_from_civil(tm->year + 1900, static_cast<unsigned>(tm->mon + 1), static_cast<unsigned>(tm->mday));
    const int64_t secs = days * 86400 + int64_t{tm->hour} * 3600 + int64_t{tm->min} * 60 + tm->sec;
    return static_cast<uint32_t>(secs);
}

uint32_t dos_packed_to_time(uint16_t date, uint16_t time) {
    DosTm tm{};
    tm.year = 80 + (date >> 9);
    tm.mon = ((date >> 5) & 0x0F) - 1;
    tm.mday = date & 0x1F;
    tm.hour = time >> 11;
    tm.min = (time >> 5) & 0x3F;
    tm.sec = (time & 0x1F) * 2;
    // A zero month or day rolls back: date 0 gives 1979-11-30.
    return dos_time_join(&tm);
}

uint32_t dos_packed_date_to_time(uint16_t date) { return dos_packed_to_time(date, 0); }

void dos_time_to_packed(uint32_t t, uint16_t* date, uint16_t* time) {
    DosTm tm;
    dos_time_split(t, &tm);
    int years = tm.year - 80;
    // DOS dates start in 1980: an earlier time is given 1980-01-01 rather
    // than wrapped into another year. The scale ends in 2106, inside DOS's range.
    if (years < 0) {
        years = 0;
        tm.mon = 0;
        tm.mday = 1;
        tm.hour = tm.min = tm.sec = 0;
    }
    if (date) *date = static_cast<uint16_t>((years << 9) | ((tm.mon + 1) << 5) | tm.mday);
    // An odd second is lost: 31 is stored as 15 and reads back as 30.
    if (time) *time = static_cast<uint16_t>((tm.hour << 11) | (tm.min << 5) | (tm.sec / 2));
}
