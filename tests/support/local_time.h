// A local date and time on the program's time scale, for test fixtures.
#pragma once
#include <cstdint>

#include "platform/common/dos_calendar.h"

inline uint32_t at(int year, int month, int day, int hour, int minute, int second = 0) {
    DosTm tm{};
    tm.year = year - 1900;
    tm.mon = month - 1;
    tm.mday = day;
    tm.hour = hour;
    tm.min = minute;
    tm.sec = second;
    return dos_time_join(&tm);
}
