/*
 * Drives the key handling against a fake host that supplies the time and the waiting keys and
 * records the bytes written and the shells started. Tests build the global exit_list with add(),
 * send one key word through handle_key(), and compare both the exit code and the exact output. The
 * last tests go below that, to the BIOS key calls and the function numbers they use. List,
 * keyboard mode and fake host outlive a test, so SetUp puts each back to a known state.
 */
#include "main/keys.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "console/clock_line.h"
#include "fakes/fake_host.h"
#include "platform/dos_keyboard.h"
#include "settings/settings.h"
#include "support/scratch_dir.h"

namespace {

// 2025-06-19 09:05:03
const uint32_t kMorning = 1750323903u;

class KeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        fake::host.now = kMorning;
        exit_list = nullptr;
        keys_use_enhanced(false);
        scratch::unset_env("COMSPEC");
    }
    void TearDown() override { exit_list = nullptr; }

    // Appends at the tail, so the list keeps the order of the calls; the tests on listing and on
    // duplicate keys depend on it.
    ExitEntry* add(const char* key, uint16_t scancode, int16_t errorlevel, const char* description = "") {
        entries_[count_] = ExitEntry{};
        ExitEntry* e = &entries_[count_++];
        snprintf(e->key, sizeof e->key, "%s", key);
        snprintf(e->description, sizeof e->description, "%s", description);
        e->scancode = scancode;
        e->errorlevel = errorlevel;
        ExitEntry** tail = &exit_list;
        while (*tail) tail = &(*tail)->next;
        *tail = e;
        return e;
    }

    // Gives the exit code the key leads to, or NO_EXIT when handle_key() simply returns.
    static int exit_code_of_key(uint16_t word) {
        return exit_code_of([word] { handle_key(word); });
    }

    // exit_list points into this array, so a test can add at most eight entries, and TearDown
    // drops the list before the fixture goes away.
    ExitEntry entries_[8];
    int count_ = 0;
};

TEST_F(KeysTest, ClockLineOverwritesTheStartOfTheLine) {
    show_clock(kMorning);
    // With 0 the line still shows 09:05:03, the fake host's present time.
    show_clock(0);
    EXPECT_EQ(fake::host.all_bytes, "\r09:05:03  \r09:05:03  ");
}

TEST_F(KeysTest, BoundKeyExitsWithItsErrorlevel) {
    add("F1", 0x3B00, 20, "Mail");
    EXPECT_EQ(exit_code_of_key(0x3B00), 20);
    EXPECT_EQ(fake::host.all_bytes, "Key F1 pressed, exiting with errorlevel 20\r\r\n");
}

TEST_F(KeysTest, ErrorlevelAboveAByteShowsWholeAndExitsWithItsLowBits) {
    add("F2", 0x3C00, 300);
    // 300 is 0x12C; its low byte 0x2C is 44, while the message keeps the full 300.
    EXPECT_EQ(exit_code_of_key(0x3C00), 44);
    EXPECT_EQ(fake::host.all_bytes, "Key F2 pressed, exiting with errorlevel 300\r\r\n");
}

// An entry binds only with both a name and a nonzero errorlevel, so errorlevel 0 can't be had from
// a key.
TEST_F(KeysTest, IncompleteEntriesDoNotBindAndUnboundKeysAreShown) {
    add("", 0x3B00, 20);
    add("F1", 0x3B00, 0);
    EXPECT_EQ(exit_code_of_key(0x3B00), NO_EXIT);
    EXPECT_EQ(fake::host.all_bytes, "Key pressed: 3b00h\r\r\n");
}

TEST_F(KeysTest, FirstOfTwoEntriesForOneKeyWins) {
    add("F1", 0x3B00, 20);
    add("F1too", 0x3B00, 30);
    EXPECT_EQ(exit_code_of_key(0x3B00), 20);
}

TEST_F(KeysTest, KeyWordZeroIsComparedLikeAnyOther) {
    EXPECT_EQ(exit_code_of_key(0x0000), NO_EXIT);
    EXPECT_EQ(fake::host.all_bytes, "Key pressed: 0000h\r\r\n");
    fake::reset();
    add("Break", 0x0000, 7);
    EXPECT_EQ(exit_code_of_key(0x0000), 7);
}

// The built-in key goes before the list: the code is 10, not the entry's 99.
TEST_F(KeysTest, AltQExitsWithTenEvenWhenBound) {
    add("Q", KEY_ALT_Q, 99);
    EXPECT_EQ(exit_code_of_key(KEY_ALT_Q), 10);
    EXPECT_EQ(fake::host.all_bytes, "Exiting ...\r\r\n");
}

TEST_F(KeysTest, AltKListsTheKeyEntriesInOrderBehindClocks) {
    add("F1", 0x3B00, 20, "Mail; fax");
    add("", 0x3C00, 21, "no name");           // not a key entry
    add("Zero", 0x0000, 22, "no scan code");  // not listed either
    // The name column is twelve wide: shorter names are padded, and this one of thirteen
    // characters loses its final 1.
    add("ALongKeyName1", 0x3D00, 23, "cut at twelve");
    add("K", KEY_ALT_K, 5, "never reached");
    EXPECT_EQ(exit_code_of_key(KEY_ALT_K), NO_EXIT);
    const std::string clock = "\r09:05:03  ";
    EXPECT_EQ(fake::host.all_bytes, "\r\r\n" + clock + " F1          : Mail; fax\r\r\n" + clock +
                                        " ALongKeyName: cut at twelve\r\r\n" + clock +
                                        " K           : never reached\r\r\n" + clock + "\r\r\n" + clock);
}

TEST_F(KeysTest, AltZRunsTheInterpreterAndComesBack) {
    scratch::set_env("COMSPEC", "/bin/bash");
    EXPECT_EQ(exit_code_of_key(KEY_ALT_Z), NO_EXIT);
    // Must stop the test on failure, since the next line reads element 0.
    ASSERT_EQ(fake::host.shells.size(), 1u);
    EXPECT_EQ(fake::host.shells[0], "/bin/bash");
    const std::string clock = "\r09:05:03  ";
    EXPECT_EQ(fake::host.all_bytes, "Shelling to DOS ...\r\r\n\r\r\n\r\r\n" + clock + "Returning ...\r\r\n" + clock);
    scratch::unset_env("COMSPEC");
}

// A peek answers 0 for no key, so a waiting key word of 0 has to come back as -1. A read takes the
// key away and returns the word itself, 0 included.
TEST_F(KeysTest, PeekReportsNoKeyAKeyWordZeroOrTheWord) {
    EXPECT_EQ(bios_key(BIOS_KEY_PEEK), 0);
    fake::host.keys = {0x0000, 0x2500};
    EXPECT_EQ(bios_key(BIOS_KEY_PEEK), -1);
    EXPECT_EQ(bios_key(BIOS_KEY_READ), 0);
    EXPECT_EQ(bios_key(BIOS_KEY_PEEK), 0x2500);
    EXPECT_EQ(bios_key(BIOS_KEY_PEEK), 0x2500);  // a peek leaves the key
    EXPECT_EQ(bios_key(BIOS_KEY_READ), 0x2500);
    EXPECT_EQ(bios_key(BIOS_KEY_PEEK), 0);
    fake::host.keys = {0x8500};  // F11: the high bit makes a negative word
    EXPECT_EQ(static_cast<uint16_t>(bios_key(BIOS_KEY_PEEK_ENHANCED)), 0x8500);
}

// Peek and read have to change together; the enhanced numbers are the plain ones plus 0x10.
TEST_F(KeysTest, EnhancedKeyboardSwitchesBothFunctions) {
    EXPECT_EQ(key_peek_function, 0x01);
    EXPECT_EQ(key_read_function, 0x00);
    keys_use_enhanced(true);
    EXPECT_EQ(key_peek_function, 0x11);
    EXPECT_EQ(key_read_function, 0x10);
    keys_use_enhanced(false);
    EXPECT_EQ(key_peek_function, 0x01);
}

}  // namespace
