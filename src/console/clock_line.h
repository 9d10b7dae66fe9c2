// The clock line: the time at the start of the line, overwritten in place.
#pragma once
#include <cstdint>

// Reads TARVIK_CLOCK once at start-up: "off" (any letter case) leaves the
// clock line out, every other text stays as it is.
void clock_init();
// Whether the clock line is shown (TARVIK_CLOCK is not "off").
bool clock_line_on();
// Writes "\r%02d:%02d:%02d  " for the time (0: the current time), so the next
// clock overwrites it and the next message continues behind it; nothing when off.
void show_clock(uint32_t t);
