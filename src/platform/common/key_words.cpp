/*
 * Looks up a key's BIOS words in key_table by key and modifier, or searches the whole table for a
 * given word.
 */
#include "platform/common/key_words.h"

bool key_words(KeyPress k, uint16_t* standard, uint16_t* enhanced) {
    *standard = 0;
    *enhanced = 0;
    // Both indexes are checked before the table is read.
    if (k.key >= KB_COUNT || k.mod > KB_MOD_ALT) return false;
    *standard = key_table[k.key].standard[k.mod];
    *enhanced = key_table[k.key].enhanced[k.mod];
    return *enhanced != 0;
}

bool key_word_given(uint16_t word, bool enhanced) {
    for (const KeyWords& k : key_table)
        for (int m = KB_MOD_NONE; m <= KB_MOD_ALT; ++m)
            if ((enhanced ? k.enhanced[m] : k.standard[m]) == word) return true;
    return false;
}
