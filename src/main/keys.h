// The operator's keys while the program waits.
#pragma once
#include <cstdint>

#include "settings/key_entry.h"

// The keyboard functions in use: standard 01h/00h, or enhanced 11h/10h.
extern uint8_t key_peek_function;
extern uint8_t key_read_function;
void keys_use_enhanced(bool enhanced);

// INT 16h through the BIOS: a peek gives 0 (no key), -1 (a key word 0) or
// the waiting word; any other function gives AX as it comes back.
int16_t bios_key(uint8_t function);

// Acts on one key word: the built-in keys first, then the bound keys.
void handle_key(uint16_t word);
