// The three console services. Each takes a run of bytes that the console has
// already translated, and they reach the device as they are. The console is
// a display: a failing write is dropped, and a device that takes nothing holds
// a write up for about 200 ms at most before the rest is dropped. A file on a
// disk is written whole.
#pragma once
#include <cstdint>

// INT 21h AH=02h: standard output, unbuffered.
void dos_char_output(const char* bytes, unsigned n);
// INT 10h AH=0Eh: the screen (the terminal or console window the program
// runs in), whatever standard output is; standard output without one. The
// page is not used.
void bios_teletype_output(const char* bytes, unsigned n, uint8_t page);
// INT 29h: the screen, as bios_teletype_output.
void dos_fast_console_output(const char* bytes, unsigned n);
// INT 10h AH=0Fh, BH: a terminal or a console window has one page, 0.
uint8_t bios_video_page();
// Whether the screen takes the bytes 0x80-0x9F as control codes (C1), so
// that a text from the disk must not reach it with them.
bool dos_console_c1_controls();
