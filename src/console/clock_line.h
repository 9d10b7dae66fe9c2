#pragma once
#include <cstdint>

// Writes "\r%02d:%02d:%02d  " for the time (0: the current time), so the next
// clock overwrites it and the next message continues behind it.
void show_clock(uint32_t t);
