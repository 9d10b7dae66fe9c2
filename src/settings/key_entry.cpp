/*
 * Pure tests on an entry's key name, scan code and errorlevel; firing and listing each narrow the
 * bound test differently.
 */
#include "settings/key_entry.h"

const char* built_in_key_name(uint16_t word) {
    static const struct {
        uint16_t word;
        const char* name;
    } keys[] = {{KEY_ALT_K, "Alt-K"}, {KEY_ALT_Q, "Alt-Q"}, {KEY_ALT_Z, "Alt-Z"}};
    for (const auto& k : keys)
        if (k.word == word) return k.name;
    return nullptr;
}

bool entry_has_key(const ExitEntry* e) { return e->key[0] != '\0' || e->scancode != 0; }

bool key_entry_bound(const ExitEntry* e) { return e->key[0] != '\0' && e->errorlevel != 0; }

bool key_entry_can_fire(const ExitEntry* e) { return key_entry_bound(e) && !built_in_key_name(e->scancode); }

// A bound entry with scan code 0 can fire, as no built-in key has that word, yet isn't listed.
bool key_entry_listed(const ExitEntry* e) { return key_entry_bound(e) && e->scancode != 0; }
