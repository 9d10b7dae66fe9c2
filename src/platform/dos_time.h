// Time services: the program's time scale is a 32-bit count of seconds since
// 1970-01-01 00:00 *local* time (no time zone), as DOS keeps its clock; it
// ends in 2106.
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

// The local date and time on the program's time scale, so the day follows the
// local clock, summer time included. POSIX: CLOCK_REALTIME through localtime_r;
// Windows: GetLocalTime.
uint32_t dos_time_now();
// Milliseconds of a clock that nobody sets and that stands still while the
// machine sleeps: it tells a clock that was moved from time that passed.
// POSIX: CLOCK_MONOTONIC (Linux's stands still in a suspend; 0 if unreadable).
// Windows: QueryUnbiasedInterruptTime.
uint64_t dos_monotonic_ms();

// Local time split of a time, and its inverse (pure arithmetic, no range check).
void dos_time_split(uint32_t t, DosTm* out);
// INT 15h AH=86h: waits about `ms` milliseconds (a signal may end it sooner).
void bios_wait_ms(unsigned ms);
uint32_t dos_time_join(const DosTm* tm);

// DOS packed date (day bits 0-4, month bits 5-8, years since 1980 bits 9-15)
// and packed time (seconds/2 bits 0-4, minute bits 5-10, hour bits 11-15).
// The fields are not checked; a time before 1980 packs as 1980-01-01 00:00,
// and either output may be null.
uint32_t dos_packed_to_time(uint16_t date, uint16_t time);
void dos_time_to_packed(uint32_t t, uint16_t* date, uint16_t* time);
// The time of 00:00 on the day a packed date names.
uint32_t dos_packed_date_to_time(uint16_t date);
