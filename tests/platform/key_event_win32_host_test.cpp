// Console key events to BIOS words, as a table: the events a Windows console
// delivers for the keys (scan code, enhanced flag, control key state and
// virtual-key code, as a real keyboard gives them) and the words the BIOS
// gives for those keys (bios-keys.tsv), for the standard and the enhanced
// functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/win32/host/key_event.h"

namespace {

// Feeds made-up console key events to console_key_words and compares its result and its two BIOS
// words with tables of expected values. The down, typed and up helpers build the events, a Case
// row pairs one event with its words, and check runs the row against the AltKeypad that its test
// owns. Rows of one test share that AltKeypad, so they run in table order on whatever state the
// earlier rows left. The last test calls console_key_words directly, because an Alt code takes
// several events to build. These short flag names are combined with | to form an event's control
// state.
enum : uint32_t {
    S = CON_SHIFT,
    C = CON_LEFT_CTRL,
    RC = CON_RIGHT_CTRL,
    A = CON_LEFT_ALT,
    RA = CON_RIGHT_ALT,
    E = CON_ENHANCED,
    NL = CON_NUMLOCK,
    CL = CON_CAPSLOCK,
};
// Letter and digit keys have no entry here, since their virtual-key code is the ASCII character
// itself, such as 'A' or '7'. The names are macros in windows.h, so including that header above
// this enum would break it.
enum : uint16_t {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_HOME = 0x24,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_SNAPSHOT = 0x2C,
    VK_DELETE = 0x2E,
    VK_LWIN = 0x5B,
    VK_NUMPAD5 = 0x65,
    VK_NUMPAD8 = 0x68,
    VK_MULTIPLY = 0x6A,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F11 = 0x7A,
    VK_F12 = 0x7B,
    VK_NUMLOCK = 0x90,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_2 = 0xBF,
    VK_OEM_102 = 0xE2,
};

// The character also serves as the OEM byte while it is below 80h, where the two agree. From 80h
// up the OEM byte is 0: 'a' gives 61h, but 00E9h gives 0. A row that needs another OEM byte uses
// typed.
ConsoleKeyEvent down(uint16_t vk, uint16_t scan, uint32_t control, uint16_t ch = 0) {
    return ConsoleKeyEvent{true, vk, scan, ch, control, static_cast<uint8_t>(ch < 0x80 ? ch : 0)};
}
// Takes the OEM byte separately for characters whose code page value differs from their UTF-16
// one, such as the micro sign, 00B5h against E6h.
ConsoleKeyEvent typed(uint16_t vk, uint16_t scan, uint32_t control, uint16_t ch, uint8_t oem) {
    return ConsoleKeyEvent{true, vk, scan, ch, control, oem};
}
ConsoleKeyEvent up(uint16_t vk, uint16_t scan, uint32_t control) {
    return ConsoleKeyEvent{false, vk, scan, 0, control, 0};
}

// A standard word of 0 beside a nonzero enhanced word marks a key that only the enhanced functions
// give, such as Alt-Esc with 0 and 0100h.
struct Case {
    const char* key;
    ConsoleKeyEvent event;
    uint16_t standard, enhanced;  // both 0: no key
};

// Words are compared as text so that a failure shows them in hex: 1E61h rather than 7777. Four
// digits, the h and the terminator take 6 of the 8 bytes.
std::string hex(uint16_t w) {
    char text[8];
    std::snprintf(text, sizeof text, "%04Xh", w);
    return text;
}

void check(const Case& c, AltKeypad* alt) {
    SCOPED_TRACE(c.key);
    // FFFFh is no expected word in the tables, so a call that leaves a word unwritten fails the
    // comparison. This holds for rows without a key too: both words must come back as 0.
    uint16_t standard = 0xFFFF, enhanced = 0xFFFF;
    const bool key = console_key_words(alt, c.event, &standard, &enhanced);
    // The enhanced word alone decides whether a key is expected, so a row with only a standard
    // word would be wrong.
    EXPECT_EQ(c.enhanced != 0, key);
    EXPECT_EQ(hex(c.standard), hex(standard));
    EXPECT_EQ(hex(c.enhanced), hex(enhanced));
}

TEST(ConsoleKeyWords, KeysWithTheirModifiersAndLocks) {
    // The high byte is mostly the scan code and the low byte the character: scan 1Eh with 'a'
    // (61h) gives 1E61h. Function keys change the high byte with the modifier instead, F1 going
    // from 3Bh to 54h, 5Eh and 68h. A zero character does not by itself mean no key: Ctrl-2 gives
    // 0300h, while Ctrl-= gives nothing.
    const Case cases[] = {
        {"a", down('A', 0x1E, 0, 'a'), 0x1E61, 0x1E61},
        {"Shift-a", down('A', 0x1E, S, 'A'), 0x1E41, 0x1E41},
        {"CapsLock a", down('A', 0x1E, CL, 'A'), 0x1E41, 0x1E41},
        {"CapsLock Shift-a", down('A', 0x1E, CL | S, 'a'), 0x1E61, 0x1E61},
        {"Ctrl-a", down('A', 0x1E, C, 0x01), 0x1E01, 0x1E01},
        {"Ctrl-Shift-a", down('A', 0x1E, C | S, 0x01), 0x1E01, 0x1E01},
        {"Alt-k", down('K', 0x25, A), 0x2500, 0x2500},
        {"Alt-Shift-k", down('K', 0x25, A | S), 0x2500, 0x2500},
        {"right Alt-q", down('Q', 0x10, RA), 0x1000, 0x1000},
        {"AltGr-q (Ctrl and right Alt)", down('Q', 0x10, C | RA), 0x1000, 0x1000},
        {"Alt-z", down('Z', 0x2C, A), 0x2C00, 0x2C00},
        {"Shift-2", down('2', 0x03, S, '@'), 0x0340, 0x0340},
        {"Ctrl-2", down('2', 0x03, C), 0x0300, 0x0300},
        {"Ctrl-= (the BIOS ignores it)", down(VK_OEM_PLUS, 0x0D, C), 0, 0},
        {"Esc", down(VK_ESCAPE, 0x01, 0, 0x1B), 0x011B, 0x011B},
        {"Alt-Esc", down(VK_ESCAPE, 0x01, A), 0, 0x0100},
        {"Ctrl-Backspace", down(VK_BACK, 0x0E, C, 0x7F), 0x0E7F, 0x0E7F},
        {"Alt-Backspace", down(VK_BACK, 0x0E, A), 0, 0x0E00},
        {"Shift-Tab", down(VK_TAB, 0x0F, S), 0x0F00, 0x0F00},
        {"Ctrl-Tab", down(VK_TAB, 0x0F, RC), 0, 0x9400},
        {"Enter", down(VK_RETURN, 0x1C, 0, 0x0D), 0x1C0D, 0x1C0D},
        {"Ctrl-Enter", down(VK_RETURN, 0x1C, C, 0x0A), 0x1C0A, 0x1C0A},
        {"Alt-Enter", down(VK_RETURN, 0x1C, A), 0, 0x1C00},
        {"F1", down(VK_F1, 0x3B, 0), 0x3B00, 0x3B00},
        {"Shift-F1", down(VK_F1, 0x3B, S), 0x5400, 0x5400},
        {"Ctrl-F1", down(VK_F1, 0x3B, C), 0x5E00, 0x5E00},
        {"Alt-F1", down(VK_F1, 0x3B, A), 0x6800, 0x6800},
        {"F11", down(VK_F11, 0x57, 0), 0, 0x8500},
        {"Alt-F12", down(VK_F12, 0x58, A), 0, 0x8C00},
        {"the 102nd key", down(VK_OEM_102, 0x56, 0, '\\'), 0x565C, 0x565C},
        {"Shift and the 102nd key", down(VK_OEM_102, 0x56, S, '|'), 0x567C, 0x567C},
        {"Ctrl and the 102nd key", down(VK_OEM_102, 0x56, C), 0, 0},
    };
    AltKeypad alt{};
    for (const Case& c : cases) check(c, &alt);
}

// Left Ctrl with right Alt counts as AltGr only when the event carries a character; without one
// the key is read as Alt. A character with no OEM byte gives no key at all, rather than falling
// back to Alt-E.
TEST(ConsoleKeyWords, AltGrGivesTheCharacterItTypes) {
    // A German layout: AltGr is right Alt with left Ctrl; the character in
    // the OEM code page (437) comes with the key's scan code.
    const Case cases[] = {
        {"AltGr-q: @", typed('Q', 0x10, C | RA, '@', '@'), 0x1040, 0x1040},
        {"AltGr-7: {", typed('7', 0x08, C | RA, '{', '{'), 0x087B, 0x087B},
        {"AltGr and the 102nd key: |", typed(VK_OEM_102, 0x56, C | RA, '|', '|'), 0x567C, 0x567C},
        {"AltGr-m: \xE6 (micro)", typed('M', 0x32, C | RA, 0x00B5, 0xE6), 0x32E6, 0x32E6},
        {"AltGr-e: the euro sign, which 437 lacks", typed('E', 0x12, C | RA, 0x20AC, 0), 0, 0},
        {"AltGr-F1: no character, Alt-F1", down(VK_F1, 0x3B, C | RA), 0x6800, 0x6800},
        {"left Alt-q stays Alt", typed('Q', 0x10, A, 0, 0), 0x1000, 0x1000},
        {"right Ctrl with right Alt is no AltGr", typed('Q', 0x10, RC | RA, '@', '@'), 0x1000, 0x1000},
    };
    AltKeypad alt{};
    for (const Case& c : cases) check(c, &alt);
}

TEST(ConsoleKeyWords, GreyKeysAndTheKeypad) {
    // Grey and keypad keys share scan codes, and the enhanced flag tells them apart: scan 48h
    // gives 48E0h with it and 4800h without. On the keypad, Shift reverses NumLock. With NumLock
    // off and Shift held the event has no character, yet 4838h is due, so the digit must come from
    // the scan code and the lock state.
    const Case cases[] = {
        {"grey Up", down(VK_UP, 0x48, E), 0x4800, 0x48E0},
        {"Shift grey Up", down(VK_UP, 0x48, E | S), 0x4800, 0x48E0},
        {"Ctrl grey Up", down(VK_UP, 0x48, E | C), 0, 0x8DE0},
        {"Alt grey Up", down(VK_UP, 0x48, E | A), 0, 0x9800},
        {"grey Home with NumLock", down(VK_HOME, 0x47, E | NL), 0x4700, 0x47E0},
        {"grey Delete", down(VK_DELETE, 0x53, E), 0x5300, 0x53E0},
        {"keypad Up, NumLock off", down(VK_UP, 0x48, 0), 0x4800, 0x4800},
        {"keypad 8, NumLock on", down(VK_NUMPAD8, 0x48, NL, '8'), 0x4838, 0x4838},
        {"keypad Up, NumLock on with Shift", down(VK_UP, 0x48, NL | S), 0x4800, 0x4800},
        {"keypad 8, NumLock off with Shift", down(VK_UP, 0x48, S), 0x4838, 0x4838},
        {"keypad 5, NumLock off", down(VK_CLEAR, 0x4C, 0), 0, 0x4C00},
        {"keypad 5, NumLock on", down(VK_NUMPAD5, 0x4C, NL, '5'), 0x4C35, 0x4C35},
        {"Ctrl keypad Up", down(VK_UP, 0x48, C), 0, 0x8D00},
        {"keypad point, NumLock on", down(VK_DECIMAL, 0x53, NL, '.'), 0x532E, 0x532E},
        {"keypad Enter", down(VK_RETURN, 0x1C, E, 0x0D), 0x1C0D, 0xE00D},
        {"Ctrl keypad Enter", down(VK_RETURN, 0x1C, E | C, 0x0A), 0x1C0A, 0xE00A},
        {"keypad /", down(VK_DIVIDE, 0x35, E, '/'), 0x352F, 0xE02F},
        {"main /", down(VK_OEM_2, 0x35, 0, '/'), 0x352F, 0x352F},
        {"keypad *", down(VK_MULTIPLY, 0x37, 0, '*'), 0x372A, 0x372A},
        {"Alt keypad *", down(VK_MULTIPLY, 0x37, A), 0, 0x3700},
    };
    AltKeypad alt{};
    for (const Case& c : cases) check(c, &alt);
}

TEST(ConsoleKeyWords, NoKeyFromModifiersLocksReleasesAndUnmappedKeys) {
    // PrtSc has the same scan code, 37h, as keypad *, and only its enhanced flag keeps it from
    // giving a word.
    const Case cases[] = {
        {"Shift", down(VK_SHIFT, 0x2A, S), 0, 0},
        {"right Shift", down(VK_SHIFT, 0x36, S), 0, 0},
        {"Ctrl", down(VK_CONTROL, 0x1D, C), 0, 0},
        {"right Ctrl", down(VK_CONTROL, 0x1D, E | RC), 0, 0},
        {"Alt", down(VK_MENU, 0x38, A), 0, 0},
        {"CapsLock", down(VK_CAPITAL, 0x3A, CL), 0, 0},
        {"NumLock", down(VK_NUMLOCK, 0x45, E | NL), 0, 0},
        {"PrtSc", down(VK_SNAPSHOT, 0x37, E), 0, 0},
        {"left Windows key", down(VK_LWIN, 0x5B, E), 0, 0},
        {"a released", up('A', 0x1E, 0), 0, 0},
        {"Alt-keypad Delete", down(VK_DELETE, 0x53, A), 0, 0},
    };
    AltKeypad alt{};
    for (const Case& c : cases) check(c, &alt);
}

TEST(ConsoleKeyWords, EventsWithoutAScanCodeGoByTheVirtualKeyOrTheCharacter) {
    // With scan code 0 the virtual key decides, and with that 0 as well, the character does. Up
    // without a scan code is taken as the grey key even though the enhanced flag is clear, unlike
    // scan 48h without the flag, which is the keypad's.
    const Case cases[] = {
        {"F1 by its virtual key", down(VK_F1, 0, 0), 0x3B00, 0x3B00},
        {"Alt-q by its virtual key", down('Q', 0, A), 0x1000, 0x1000},
        {"Up by its virtual key: the grey key", down(VK_UP, 0, 0), 0x4800, 0x48E0},
        {"keypad Enter by its virtual key", down(VK_RETURN, 0, E), 0x1C0D, 0xE00D},
        {"q by its character", down(0, 0, 0, 'q'), 0x1071, 0x1071},
        {"Q by its character", down(0, 0, 0, 'Q'), 0x1051, 0x1051},
        {"! by its character", down(0, 0, 0, '!'), 0x0221, 0x0221},
        {"a letter no US key types", down(0, 0, 0, 0x00E9), 0, 0},
    };
    AltKeypad alt{};
    for (const Case& c : cases) check(c, &alt);
}

// The digits gather in the AltKeypad as a decimal number, and its low 8 bits become the word with
// a zero high byte. Scans 4Dh and 4Ch are 6 and 5, so 65 gives 0041h; 300 - 256 = 44 gives 002Ch;
// 256 leaves 0, which is no key.
TEST(ConsoleKeyWords, AltWithKeypadDigitsGivesTheCodeWhenAltIsReleased) {
    struct Sequence {
        const char* what;
        std::initializer_list<uint16_t> keypad_scans;  // typed with Alt held
        uint16_t word;                                 // given when Alt is released, 0 for none
    };
    const Sequence sequences[] = {
        {"Alt 6 5", {0x4D, 0x4C}, 0x0041},
        {"Alt 3 0 0: modulo 256", {0x51, 0x52, 0x52}, 0x002C},
        {"Alt 2 5 6: 0 gives nothing", {0x50, 0x4C, 0x4D}, 0},
        {"Alt alone", {}, 0},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.what);
        // A new state for each sequence keeps digits of one from running into the next.
        AltKeypad alt{};
        uint16_t standard, enhanced;
        EXPECT_FALSE(console_key_words(&alt, down(VK_MENU, 0x38, A), &standard, &enhanced));
        for (uint16_t scan : s.keypad_scans) {
            // The virtual key is 60h for every digit, so the value can come only from the scan
            // code.
            EXPECT_FALSE(console_key_words(&alt, down(0x60, scan, A | NL), &standard, &enhanced));
            // A digit's release must add nothing: counted twice, 6 5 would become 6655, whose low
            // byte is FFh instead of 41h.
            EXPECT_FALSE(console_key_words(&alt, up(0x60, scan, A | NL), &standard, &enhanced));
        }
        // The control state no longer shows Alt here, so the code has to come from what the
        // AltKeypad kept.
        EXPECT_EQ(s.word != 0, console_key_words(&alt, up(VK_MENU, 0x38, 0), &standard, &enhanced));
        if (s.word) {
            EXPECT_EQ(hex(s.word), hex(standard));
            EXPECT_EQ(hex(s.word), hex(enhanced));
        }
    }
    // Another key between the digits ends the code: it is a key of its own.
    AltKeypad alt{};
    uint16_t standard, enhanced;
    console_key_words(&alt, down(VK_MENU, 0x38, A), &standard, &enhanced);
    console_key_words(&alt, down(0x61, 0x4F, A | NL), &standard, &enhanced);
    // The digit 1 is still pending when this key arrives. The test stops here if no key comes
    // back, as the word below would then mean nothing.
    ASSERT_TRUE(console_key_words(&alt, down('A', 0x1E, A), &standard, &enhanced));
    EXPECT_EQ(hex(0x1E00), hex(enhanced));
    // Had the pending 1 survived Alt-A, this release would give 0001h.
    EXPECT_FALSE(console_key_words(&alt, up(VK_MENU, 0x38, 0), &standard, &enhanced));
}

}  // namespace
