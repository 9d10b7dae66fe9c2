#pragma once
#include <cstdint>

// The C library's decimal conversion with a 16-bit int: white space (blank,
// 9 to 13) skipped, one optional sign, digits up to the first other
// character, 0 when there are none; larger values wrap modulo 65536.
int16_t dos_atoi16(const char* text);
