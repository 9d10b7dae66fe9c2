// BIOS keyboard service, INT 16h. Functions 01h/11h peek, 00h/10h read. The
// keys typed where the program runs (its terminal or console, whatever
// standard input is), as the words of a US keyboard, buffered as the BIOS
// buffers them (platform/common/keyboard_queue.h), in the order they came.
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
// The standard functions drop the keys at the head that they have no word for
// (F11, F12), as the BIOS does. A read waits for a key only where one can
// come: without a terminal or console (or where the program can't read it,
// in the background) it returns true with AX 0. Any other function does the
// same.
bool bios_keyboard(uint8_t function, uint16_t* ax);
