/*
 * Puts each table row into an ExitEntry and asks four separate questions about it, because an
 * entry may hold a key that is unbound, or a bound key that can't fire. A second test looks up
 * built-in keys by scan code, where null means that no built-in key has that code.
 */
#include "settings/key_entry.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(KeyEntry, WhichEntriesAreKeysAndWhichCanFire) {
    const struct {
        const char* why;
        const char* key;
        uint16_t scancode;
        int16_t errorlevel;
        // A name or a scan code alone makes has_key true, while bound needs a name and a nonzero
        // errorlevel. Alt-Q's word is bound and listed, yet can't fire.
        bool has_key, bound, can_fire, listed;
    } cases[] = {
        {"named, bound, listed", "F1", 0x3B00, 20, true, true, true, true},
        {"scan code 0 is a word like any other, but not listed", "F1", 0, 20, true, true, true, false},
        {"no errorlevel", "F1", 0x3B00, 0, true, false, false, false},
        {"no name", "", 0x3B00, 20, true, false, false, false},
        {"a built-in key's word", "Q", KEY_ALT_Q, 20, true, true, false, true},
        {"no key at all", "", 0, 20, false, false, false, false},
        {"a negative errorlevel fires too", "F2", 0x3C00, -1, true, true, true, true},
    };
    for (const auto& c : cases) {
        // Zeroed for each row, so nothing carries over from the row before.
        ExitEntry e{};
        std::snprintf(e.key, sizeof e.key, "%s", c.key);
        e.scancode = c.scancode;
        e.errorlevel = c.errorlevel;
        EXPECT_EQ(c.has_key, entry_has_key(&e)) << c.why;
        EXPECT_EQ(c.bound, key_entry_bound(&e)) << c.why;
        EXPECT_EQ(c.can_fire, key_entry_can_fire(&e)) << c.why;
        EXPECT_EQ(c.listed, key_entry_listed(&e)) << c.why;
    }
}

TEST(KeyEntry, TheBuiltInKeysByName) {
    EXPECT_STREQ("Alt-K", built_in_key_name(KEY_ALT_K));
    EXPECT_STREQ("Alt-Q", built_in_key_name(KEY_ALT_Q));
    EXPECT_STREQ("Alt-Z", built_in_key_name(KEY_ALT_Z));
    EXPECT_EQ(nullptr, built_in_key_name(0x2D00));  // Alt-X
    EXPECT_EQ(nullptr, built_in_key_name(0));
}

}  // namespace
