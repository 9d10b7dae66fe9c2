// The three console services. Each takes a run of bytes that the console has
// already translated, and they reach the device as they are. The console is
// a display: a failing write is dropped, and a device that takes nothing
// holds a write up for at most 200 ms before the rest is dropped.
#pragma once
#include <cstdint>

void dos_char_output(const char* bytes, unsigned n);              // INT 21h AH=02h: standard output
void bios_teletype_output(const char* bytes, unsigned n, uint8_t page);  // INT 10h AH=0Eh: the screen
void dos_fast_console_output(const char* bytes, unsigned n);      // INT 29h: the screen
uint8_t bios_video_page();                                        // INT 10h AH=0Fh, BH
