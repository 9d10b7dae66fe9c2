// BIOS keyboard service, INT 16h. Functions 01h/11h peek, 00h/10h read.
#pragma once
#include <cstdint>

enum BiosKeyFunction : uint8_t {
    BIOS_KEY_READ = 0x00,
    BIOS_KEY_PEEK = 0x01,
    BIOS_KEY_READ_ENHANCED = 0x10,
    BIOS_KEY_PEEK_ENHANCED = 0x11,
};

// Calls INT 16h with the function in AH; *ax receives AX afterwards.
// Returns the zero flag: true when a peek finds the buffer empty.
// A peek never waits and leaves the key in the buffer; a read removes it.
bool bios_keyboard(uint8_t function, uint16_t* ax);
