// A PC key with the modifier that decides its word, and the BIOS words it
// gives: the part of key decoding that every keyboard shares, whatever
// it reads the keys from.
#pragma once
#include <cstdint>

#include "platform/common/key_table.h"

struct KeyPress {
    uint8_t key;  // KeyId
    uint8_t mod;  // KeyMod
};

// The words of a key for the standard (00h/01h) and enhanced (10h/11h)
// functions, 0 where a function gives none. False when neither gives one.
bool key_words(KeyPress key, uint16_t* standard, uint16_t* enhanced);
// Whether some key gives `word` through the standard (00h/01h) or the
// enhanced (10h/11h) functions.
bool key_word_given(uint16_t word, bool enhanced);
