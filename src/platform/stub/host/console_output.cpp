// The stub's console: a display that takes nothing, so every text is dropped.
#include "platform/dos_console.h"

void dos_char_output(const char*, unsigned) {}
void bios_teletype_output(const char*, unsigned, uint8_t) {}
void dos_fast_console_output(const char*, unsigned) {}
uint8_t bios_video_page() { return 0; }
// Unknown: the bytes 0x80-0x9F are taken as control codes, the safe way.
bool dos_console_c1_controls() { return true; }
