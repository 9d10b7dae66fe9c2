// What an exit entry's key is: the rules the waiting program's keys follow,
// which tarvik --check reports on.
#pragma once
#include <cstdint>

#include "settings/settings.h"

// The operator's keys: handled before any entry's key word.
enum : uint16_t { KEY_ALT_K = 0x2500, KEY_ALT_Q = 0x1000, KEY_ALT_Z = 0x2C00 };
// "Alt-K", "Alt-Q" or "Alt-Z" for their key words; null for any other.
const char* built_in_key_name(uint16_t word);

// An entry with a key at all: /key or /scancode given.
bool entry_has_key(const ExitEntry* e);
// A key that ends the program when its word comes: named, with an
// errorlevel. A scan code 0 is a word like any other.
bool key_entry_bound(const ExitEntry* e);
// Bound, and to a word that no built-in key takes first.
bool key_entry_can_fire(const ExitEntry* e);
// As Alt-K lists the keys: bound, with a scan code.
bool key_entry_listed(const ExitEntry* e);
