// The calendar of the program's time scale (platform/dos_time.h: seconds
// since 1970-01-01 00:00 local time), and DOS's packed dates and times:
// pure arithmetic, the same on every platform.
#pragma once
#include <cstdint>

struct DosTm {
    int year;  // years since 1900
    int mon;   // 0..11
    int mday;  // 1..31
    int hour;
    int min;
    int sec;
    int wday;  // 0 = Sunday
};

// Local time split of a time, and its inverse (no range check).
void dos_time_split(uint32_t t, DosTm* out);
uint32_t dos_time_join(const DosTm* tm);

// DOS packed date (day bits 0-4, month bits 5-8, years since 1980 bits 9-15)
// and packed time (seconds/2 bits 0-4, minute bits 5-10, hour bits 11-15).
// The fields are not checked; a time before 1980 packs as 1980-01-01 00:00,
// and either output may be null.
uint32_t dos_packed_to_time(uint16_t date, uint16_t time);
void dos_time_to_packed(uint32_t t, uint16_t* date, uint16_t* time);
// The time of 00:00 on the day a packed date names.
uint32_t dos_packed_date_to_time(uint16_t date);
