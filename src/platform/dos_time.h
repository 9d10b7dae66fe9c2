// The clocks: the program's time scale is a 32-bit count of seconds since
// 1970-01-01 00:00 *local* time (no time zone), as DOS keeps its clock; it
// ends in 2106. Its calendar is platform/common/dos_calendar.h.
#pragma once
#include <cstdint>

// The local date and time on the program's time scale, so the day follows the
// local clock, summer time included.
uint32_t dos_time_now();
// Milliseconds of a clock that nobody sets and that stands still while the
// machine sleeps: it tells a clock that was moved from time that passed.
uint64_t dos_monotonic_ms();
// INT 15h AH=86h: waits about `ms` milliseconds (a signal may end it sooner).
void bios_wait_ms(unsigned ms);
