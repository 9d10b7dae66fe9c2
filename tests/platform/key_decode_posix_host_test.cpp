// Terminal byte sequences to BIOS key words, for the standard (00h/01h) and
// the enhanced (10h/11h) functions. The expected words are those of a US
// 101-key keyboard's BIOS.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/posix/host/key_decode.h"

namespace {

using Words = std::vector<uint16_t>;

struct Typed {
    Words standard;
    Words enhanced;
};

// Decodes all bytes as they would stand after the ESC timeout, and queues
// the words as the keyboard does.
Typed decode_all(const std::string& text, unsigned char erase = 0x7F) {
    Typed t;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    unsigned at = 0;
    while (at < text.size()) {
        unsigned used = 0;
        KeyPress key{};
        const int r = key_decode(bytes + at, static_cast<unsigned>(text.size() - at), true, erase, &used, &key);
        EXPECT_NE(r, KEY_DECODE_MORE);
        EXPECT_GE(used, 1u);
        if (used == 0) break;
        uint16_t s, e;
        if (r == KEY_DECODE_KEY && key_words(key, &s, &e)) {
            if (s) t.standard.push_back(s);
            t.enhanced.push_back(e);
        }
        at += used;
    }
    return t;
}

std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        char buf[8];
        if (c == 0x1B) {
            out += "ESC";
        } else if (c < 0x20 || c >= 0x7F) {
            snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct Case {
    std::string bytes;
    Words standard;
    Words enhanced;
};

void check(const std::vector<Case>& cases, unsigned char erase = 0x7F) {
    for (const Case& c : cases) {
        const Typed t = decode_all(c.bytes, erase);
        EXPECT_EQ(t.standard, c.standard) << "standard, bytes " << printable(c.bytes);
        EXPECT_EQ(t.enhanced, c.enhanced) << "enhanced, bytes " << printable(c.bytes);
    }
}

// F1-F12 in xterm's forms, each without a modifier and with Shift, Ctrl, Alt.
TEST(KeyDecode, FunctionKeysWithEachModifier) {
    struct FKey {
        const char* plain;  // the unmodified sequence
        const char* head;   // the sequence with a modifier: head, parameter, tail
        const char* tail;
        uint16_t standard[4];
        uint16_t enhanced[4];
    };
    const FKey keys[] = {
        {"\x1bOP", "\x1b[1;", "P", {0x3B00, 0x5400, 0x5E00, 0x6800}, {0x3B00, 0x5400, 0x5E00, 0x6800}},
        {"\x1bOQ", "\x1b[1;", "Q", {0x3C00, 0x5500, 0x5F00, 0x6900}, {0x3C00, 0x5500, 0x5F00, 0x6900}},
        {"\x1bOR", "\x1b[1;", "R", {0x3D00, 0x5600, 0x6000, 0x6A00}, {0x3D00, 0x5600, 0x6000, 0x6A00}},
        {"\x1bOS", "\x1b[1;", "S", {0x3E00, 0x5700, 0x6100, 0x6B00}, {0x3E00, 0x5700, 0x6100, 0x6B00}},
        {"\x1b[15~", "\x1b[15;", "~", {0x3F00, 0x5800, 0x6200, 0x6C00}, {0x3F00, 0x5800, 0x6200, 0x6C00}},
        {"\x1b[17~", "\x1b[17;", "~", {0x4000, 0x5900, 0x6300, 0x6D00}, {0x4000, 0x5900, 0x6300, 0x6D00}},
        {"\x1b[18~", "\x1b[18;", "~", {0x4100, 0x5A00, 0x6400, 0x6E00}, {0x4100, 0x5A00, 0x6400, 0x6E00}},
        {"\x1b[19~", "\x1b[19;", "~", {0x4200, 0x5B00, 0x6500, 0x6F00}, {0x4200, 0x5B00, 0x6500, 0x6F00}},
        {"\x1b[20~", "\x1b[20;", "~", {0x4300, 0x5C00, 0x6600, 0x7000}, {0x4300, 0x5C00, 0x6600, 0x7000}},
        {"\x1b[21~", "\x1b[21;", "~", {0x4400, 0x5D00, 0x6700, 0x7100}, {0x4400, 0x5D00, 0x6700, 0x7100}},
        {"\x1b[23~", "\x1b[23;", "~", {0, 0, 0, 0}, {0x8500, 0x8700, 0x8900, 0x8B00}},
        {"\x1b[24~", "\x1b[24;", "~", {0, 0, 0, 0}, {0x8600, 0x8800, 0x8A00, 0x8C00}},
    };
    // xterm's parameter: 2 Shift, 5 Ctrl, 3 Alt
    const int params[] = {0, 2, 5, 3};
    std::vector<Case> cases;
    for (const FKey& k : keys) {
        for (int m = 0; m < 4; ++m) {
            const std::string seq = m == 0 ? k.plain : k.head + std::to_string(params[m]) + k.tail;
            Case c{seq, {}, {k.enhanced[m]}};
            if (k.standard[m]) c.standard.push_back(k.standard[m]);
            cases.push_back(c);
        }
    }
    check(cases);
}

// Of several modifiers the strongest decides: Alt, then Ctrl, then Shift.
TEST(KeyDecode, StrongestModifierDecides) {
    check({
        {"\x1b[1;7P", {0x6800}, {0x6800}},  // Ctrl-Alt-F1
        {"\x1b[1;6P", {0x5E00}, {0x5E00}},  // Ctrl-Shift-F1
        {"\x1b[1;9P", {0x6800}, {0x6800}},  // Meta-F1
        {"\x1b[1;4P", {0x6800}, {0x6800}},  // Alt-Shift-F1
        {"\x1bK", {0x2500}, {0x2500}},      // Alt-Shift-K
        {"\x1b\x0b", {0x2500}, {0x2500}},   // Alt-Ctrl-K
    });
}

TEST(KeyDecode, CharactersLettersAndDigits) {
    check({
        {"a", {0x1E61}, {0x1E61}},  {"A", {0x1E41}, {0x1E41}},
        {"k", {0x256B}, {0x256B}},  {"z", {0x2C7A}, {0x2C7A}},
        {"1", {0x0231}, {0x0231}},  {"!", {0x0221}, {0x0221}},
        {"0", {0x0B30}, {0x0B30}},  {")", {0x0B29}, {0x0B29}},
        {"@", {0x0340}, {0x0340}},  {" ", {0x3920}, {0x3920}},
        {"`", {0x2960}, {0x2960}},  {"~", {0x297E}, {0x297E}},
        {"-", {0x0C2D}, {0x0C2D}},  {"_", {0x0C5F}, {0x0C5F}},
        {"=", {0x0D3D}, {0x0D3D}},  {"+", {0x0D2B}, {0x0D2B}},
        {"[", {0x1A5B}, {0x1A5B}},  {"}", {0x1B7D}, {0x1B7D}},
        {"\\", {0x2B5C}, {0x2B5C}}, {"|", {0x2B7C}, {0x2B7C}},
        {";", {0x273B}, {0x273B}},  {":", {0x273A}, {0x273A}},
        {"'", {0x2827}, {0x2827}},  {"\"", {0x2822}, {0x2822}},
        {"<", {0x333C}, {0x333C}},  {".", {0x342E}, {0x342E}},
        {"?", {0x353F}, {0x353F}},  {"ab", {0x1E61, 0x3062}, {0x1E61, 0x3062}},
    });
}

TEST(KeyDecode, ControlCharacters) {
    check({
        {"\x01", {0x1E01}, {0x1E01}},                // Ctrl-A
        {"\x11", {0x1011}, {0x1011}},                // Ctrl-Q
        {"\x1a", {0x2C1A}, {0x2C1A}},                // Ctrl-Z, when the terminal does not stop on it
        {"\x0a", {0x240A}, {0x240A}},                // LF is Ctrl-J
        {"\x1c", {0x2B1C}, {0x2B1C}},                // Ctrl-backslash
        {"\x1d", {0x1B1D}, {0x1B1D}},                // Ctrl-]
        {"\x1e", {0x071E}, {0x071E}},                // Ctrl-^ (Ctrl-6)
        {"\x1f", {0x0C1F}, {0x0C1F}},                // Ctrl-_ (Ctrl-Minus)
        {std::string(1, '\0'), {0x0300}, {0x0300}},  // NUL: Ctrl-2
    });
}

TEST(KeyDecode, EnterTabEscBackspace) {
    check({
        {"\r", {0x1C0D}, {0x1C0D}},      // Enter (Ctrl-M reads the same)
        {"\x1b\r", {}, {0x1C00}},        // Alt-Enter
        {"\t", {0x0F09}, {0x0F09}},      // Tab (Ctrl-I reads the same)
        {"\x1b[Z", {0x0F00}, {0x0F00}},  // Shift-Tab
        {"\x1b\t", {}, {0xA500}},        // Alt-Tab
        {"\x1b", {0x011B}, {0x011B}},    // a lone ESC, once no byte follows
        {"\x1b\x1b", {}, {0x0100}},      // Alt-Esc
        {"\x7f", {0x0E08}, {0x0E08}},    // Backspace sending DEL
        {"\x08", {0x0E7F}, {0x0E7F}},    // then BS is Ctrl-Backspace
        {"\x1b\x7f", {}, {0x0E00}},      // Alt-Backspace
    });
}

// A terminal whose Backspace sends BS (its erase character is ^H).
TEST(KeyDecode, BackspaceFollowsTheEraseCharacter) {
    check({{"\x08", {0x0E08}, {0x0E08}}, {"\x7f", {0x0E7F}, {0x0E7F}}}, 0x08);
}

TEST(KeyDecode, BuiltInAltKeys) {
    check({
        {"\x1bk", {0x2500}, {0x2500}},
        {"\x1bq", {0x1000}, {0x1000}},
        {"\x1bz", {0x2C00}, {0x2C00}},
        {"\x1b"
         "1",
         {0x7800},
         {0x7800}},
        {"\x1b[", {}, {0x1A00}},        // Alt-[ with nothing after it
        {"\x1bO", {0x1800}, {0x1800}},  // Alt-Shift-O with nothing after it
    });
}

// A byte with the 8th bit set is Alt with its 7-bit key unless it begins a
// valid UTF-8 character, which no PC key types, or stands in a run of such
// bytes, which is passed over whole.
TEST(KeyDecode, EighthBitIsAltUnlessUtf8) {
    check({
        {"\xeb", {0x2500}, {0x2500}},  // 80h|'k', not followed by a continuation byte
        {"\xf1", {0x1000}, {0x1000}},  // 80h|'q'
        {"\xfa", {0x2C00}, {0x2C00}},  // 80h|'z': no UTF-8 lead byte
        {"\xeb"
         "a",
         {0x2500, 0x1E61},
         {0x2500, 0x1E61}},
        {"\xc3\xa9", {}, {}},  // e acute
        {"\xc3\xa9"
         "a",
         {0x1E61},
         {0x1E61}},
        {"\xe2\x82\xac", {}, {}},  // euro sign
        {"\xf0\x9f\x98\x80"
         "b",
         {0x3062},
         {0x3062}},                // a four-byte character
        {"\x1b\xc3\xa9", {}, {}},  // Alt with a non-ASCII character
        {"\xeb\xf1"
         "a",
         {0x1E61},
         {0x1E61}},  // a run of two
        {std::string(128, '\xf1') + "a", {0x1E61}, {0x1E61}},
        {"\xe9t\xe9", {0x1700, 0x1474, 0x1700}, {0x1700, 0x1474, 0x1700}},  // Latin-1, a byte at a time
        {"\xe9\xe9\xc3\xa9\xe9", {0x1700}, {0x1700}},                       // a character ends a run
        {"\x80\xbf\xf5\xff\xc0\xaf"
         "b",
         {0x3062},
         {0x3062}},  // no lead, beyond U+10FFFF, an overlong form
        {"\x1b\xeb\xf1", {}, {}},
    });
}

// What a terminal sends that is no key is one unit, passed over whole, and
// the key after it is a key again.
TEST(KeyDecode, AnswersAndReportsAreOneUnit) {
    check({
        {"\x1b[M !!b", {0x3062}, {0x3062}},  // an X10 mouse report
        {"\x1b[M\xff\xff\xff"
         "b",
         {0x3062},
         {0x3062}},                                   // at a far column
        {"\x1b[<0;120;40Mb", {0x3062}, {0x3062}},     // SGR mouse, press
        {"\x1b[<0;120;40mb", {0x3062}, {0x3062}},     // and release
        {"\x1b[32;12;5Mb", {0x3062}, {0x3062}},       // urxvt mouse
        {"\x1b[?62;22cb", {0x3062}, {0x3062}},        // primary device attributes
        {"\x1b[>41;390;0cb", {0x3062}, {0x3062}},     // secondary
        {"\x1b[24;80Rb", {0x3062}, {0x3062}},         // a cursor position
        {"\x1b[200~x\x1b[201~", {0x2D78}, {0x2D78}},  // bracketed paste: its text is typed
        {"\x1b[Ib\x1b[O", {0x3062}, {0x3062}},        // focus in and out
        {"\x1b]11;rgb:ffff/ffff/ffff\x07"
         "b",
         {0x3062},
         {0x3062}},                                                 // OSC with BEL
        {"\x1b]10;rgb:0000/0000/0000\x1b\\b", {0x3062}, {0x3062}},  // and with ST
        {"\x1bP1$r0m\x1b\\b", {0x3062}, {0x3062}},                  // DCS
        {"\x1bP>|xterm(390)\x1b\\b", {0x3062}, {0x3062}},
        {"\x1b_Gi=1;OK\x1b\\b", {0x3062}, {0x3062}},  // APC
        {"\x1b]" + std::string(200, 'x') +
             "\x07"
             "b",
         {0x3062},
         {0x3062}},
        {"\x1b[1\x01\x02;5\x80Pb", {0x3062}, {0x3062}},  // a broken CSI, up to its final byte
        {"\x1b[1;\x7f\x1b[A", {0x4800}, {0x48E0}},       // or up to the next ESC
    });
}

// A string introducer with no end is the Alt key it also is, so that the
// keys typed after it stay keys.
TEST(KeyDecode, UnendedStringIsAnAltKey) {
    check({
        {"\x1bP", {0x1900}, {0x1900}},
        {"\x1bPa", {0x1900, 0x1E61}, {0x1900, 0x1E61}},
        {"\x1b]\x1b[A", {0x4800}, {0x1B00, 0x48E0}},  // Alt-] has an enhanced word only
        {"\x1b_\x1bk", {0x8200, 0x2500}, {0x8200, 0x2500}},
    });
}

// A sequence with no end within KEY_SEQUENCE_MAX bytes is dropped that far;
// what follows is read as keys.
TEST(KeyDecode, LongSequencesEndAtTheBound) {
    for (const std::string start : {"\x1b[", "\x1b]"}) {
        const Typed t = decode_all(start + std::string(KEY_SEQUENCE_MAX + 2, '1') + "b");
        const Words ones(start.size() + 2, 0x0231);
        Words expected = ones;
        expected.push_back(0x3062);
        EXPECT_EQ(t.standard, expected) << printable(start);
    }
}

TEST(KeyDecode, GreyCursorAndEditKeys) {
    check({
        {"\x1b[A", {0x4800}, {0x48E0}},
        {"\x1b[B", {0x5000}, {0x50E0}},
        {"\x1b[C", {0x4D00}, {0x4DE0}},
        {"\x1b[D", {0x4B00}, {0x4BE0}},
        {"\x1bOA", {0x4800}, {0x48E0}},
        {"\x1bOD", {0x4B00}, {0x4BE0}},
        {"\x1b[1;2A", {0x4800}, {0x48E0}},  // Shift-Up: grey keys ignore Shift
        {"\x1b[1;5A", {}, {0x8DE0}},        // Ctrl-Up
        {"\x1b[1;5B", {}, {0x91E0}},        // Ctrl-Down
        {"\x1b[1;5D", {0x7300}, {0x73E0}},  // Ctrl-Left
        {"\x1b[1;5C", {0x7400}, {0x74E0}},  // Ctrl-Right
        {"\x1b[1;3A", {}, {0x9800}},        // Alt-Up
        {"\x1b[1;3D", {}, {0x9B00}},        // Alt-Left
        {"\x1b[H", {0x4700}, {0x47E0}},
        {"\x1b[F", {0x4F00}, {0x4FE0}},
        {"\x1b[1~", {0x4700}, {0x47E0}},
        {"\x1b[4~", {0x4F00}, {0x4FE0}},
        {"\x1b[1;5H", {0x7700}, {0x77E0}},  // Ctrl-Home
        {"\x1b[2~", {0x5200}, {0x52E0}},
        {"\x1b[3~", {0x5300}, {0x53E0}},
        {"\x1b[5~", {0x4900}, {0x49E0}},
        {"\x1b[6~", {0x5100}, {0x51E0}},
        {"\x1b[5;5~", {0x8400}, {0x84E0}},  // Ctrl-PgUp: scan code 84h is still standard
        {"\x1b[6;5~", {0x7600}, {0x76E0}},  // Ctrl-PgDn
        {"\x1b[3;5~", {}, {0x93E0}},        // Ctrl-Del
        {"\x1b[2;3~", {}, {0xA200}},        // Alt-Ins
        {"\x1b[E", {}, {0x4C00}},           // keypad 5
        {"\x1b\x1b[A", {}, {0x9800}},       // Alt as ESC before a sequence
        {"\x1b[A\x1b[B", {0x4800, 0x5000}, {0x48E0, 0x50E0}},
    });
}

TEST(KeyDecode, LinuxConsoleForms) {
    check({
        {"\x1b[[A", {0x3B00}, {0x3B00}},
        {"\x1b[[B", {0x3C00}, {0x3C00}},
        {"\x1b[[C", {0x3D00}, {0x3D00}},
        {"\x1b[[D", {0x3E00}, {0x3E00}},
        {"\x1b[[E", {0x3F00}, {0x3F00}},
        {"\x1b[25~", {0x5600}, {0x5600}},  // F13: Shift-F3
        {"\x1b[34~", {0x5D00}, {0x5D00}},  // F20: Shift-F10
        {"\x1b[[Z", {}, {}},               // no such key
    });
}

TEST(KeyDecode, RxvtForms) {
    check({
        {"\x1b[11~", {0x3B00}, {0x3B00}},
        {"\x1b[12~", {0x3C00}, {0x3C00}},
        {"\x1b[13~", {0x3D00}, {0x3D00}},
        {"\x1b[14~", {0x3E00}, {0x3E00}},
        {"\x1b[11^", {0x5E00}, {0x5E00}},  // Ctrl-F1
        {"\x1b[11@", {0x5E00}, {0x5E00}},  // Ctrl-Shift-F1: Ctrl wins
        {"\x1b[23$", {}, {0x8700}},        // Shift-F11
        {"\x1b[24^", {}, {0x8A00}},        // Ctrl-F12
        {"\x1b[7~", {0x4700}, {0x47E0}},
        {"\x1b[8~", {0x4F00}, {0x4FE0}},
        {"\x1b[a", {0x4800}, {0x48E0}},   // Shift-Up
        {"\x1b[d", {0x4B00}, {0x4BE0}},   // Shift-Left
        {"\x1bOa", {}, {0x8DE0}},         // Ctrl-Up
        {"\x1bOd", {0x7300}, {0x73E0}},   // Ctrl-Left
        {"\x1b[2^", {}, {0x92E0}},        // Ctrl-Insert
        {"\x1b[2$", {0x5200}, {0x52E0}},  // Shift-Insert
        {"\x1b[5^", {0x8400}, {0x84E0}},  // Ctrl-PgUp
        {"\x1b\x1b[2~", {}, {0xA200}},    // Alt-Insert
    });
}

TEST(KeyDecode, ApplicationKeypadAndReportedKeys) {
    check({
        {"\x1bOM", {0x1C0D}, {0xE00D}},       // keypad Enter
        {"\x1bOo", {0x352F}, {0xE02F}},       // keypad /
        {"\x1bOj", {0x372A}, {0x372A}},       // keypad *
        {"\x1bOm", {0x4A2D}, {0x4A2D}},       // keypad -
        {"\x1bOx", {0x4838}, {0x4838}},       // keypad 8 (NumLock on)
        {"\x1bO5P", {0x5E00}, {0x5E00}},      // Ctrl-F1 with the modifier first
        {"\x1b[27;5;9~", {}, {0x9400}},       // Ctrl-Tab as modifyOtherKeys reports it
        {"\x1b[9;5u", {}, {0x9400}},          // and as CSI u
        {"\x1b[97;5u", {0x1E01}, {0x1E01}},   // Ctrl-A
        {"\x1b[107;3u", {0x2500}, {0x2500}},  // Alt-K
        {"\x1b[127;3u", {}, {0x0E00}},        // Alt-Backspace
        {"\x1b[49;5u", {}, {}},               // Ctrl-1: no word with either function
    });
}

// Unknown sequences are dropped whole; what follows them is a key again.
TEST(KeyDecode, UnknownSequencesDropped) {
    check({
        {"\x1b[200~", {}, {}},   // start of a bracketed paste
        {"\x1b[?1;2c", {}, {}},  // a private sequence
        {"\x1b[99X", {}, {}},
        {"\x1b[1;5Xa", {0x1E61}, {0x1E61}},
        {"\x1b[2A", {}, {}},   // a count is no key
        {"\x1b[1 q", {}, {}},  // an intermediate byte
        {"\x1bOz", {}, {}},
        {"\x1b[1;5", {}, {}},                  // cut short: dropped after the timeout
        {"\x1b[1\x1b[A", {0x4800}, {0x48E0}},  // broken by the next sequence
        {"\x1b[1;2;3;4;5A", {}, {}},           // more parameters than any key has
        {"\x1b[4294967296~", {}, {}},
        {"\x1b[" + std::string(40, '1') + "~b", {0x3062}, {0x3062}},  // a long one too
    });
}

// Without the timeout a prefix waits for the rest; a plain character never does.
TEST(KeyDecode, PrefixesWaitForTheRest) {
    const char* prefixes[] = {"\x1b", "\x1b[",    "\x1b[1;5", "\x1bO",   "\x1b[[",   "\x1b\x1b",   "\x1b\x1b[",
                              "\xc3", "\xe2\x82", "\xfa",     "\x1b[M!", "\x1b]11;", "\x1bPq\x1b", "\x1b[1\x01"};
    for (const char* p : prefixes) {
        unsigned used = 99;
        KeyPress key{};
        const auto* bytes = reinterpret_cast<const unsigned char*>(p);
        EXPECT_EQ(key_decode(bytes, static_cast<unsigned>(strlen(p)), false, 0x7F, &used, &key), KEY_DECODE_MORE)
            << printable(p);
        EXPECT_EQ(used, 0u) << printable(p);
    }
    unsigned used = 0;
    KeyPress key{};
    const unsigned char a[] = {'a'};
    EXPECT_EQ(key_decode(a, 1, false, 0x7F, &used, &key), KEY_DECODE_KEY);
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(key.key, KB_A);
    const unsigned char up[] = {0x1B, '[', 'A', 0x1B};
    EXPECT_EQ(key_decode(up, 4, false, 0x7F, &used, &key), KEY_DECODE_KEY);
    EXPECT_EQ(used, 3u);
    EXPECT_EQ(key.key, KB_UP);
}

// Whatever the bytes: the decoder stays inside them and, once no more
// bytes can come, always makes progress (ASan checks the reads).
TEST(KeyDecode, AnyBytesAreConsumed) {
    std::mt19937 rng(12345);
    const unsigned char alphabet[] = {0x1B, '[', 'O',  ';',  '1',  '5',  '~',  '$', '^', 'A',
                                      'a',  'u', 0xC3, 0xA9, 0x80, 0x00, 0x7F, '2', '7'};
    for (int round = 0; round < 20000; ++round) {
        const unsigned n = 1 + rng() % 12;
        std::vector<unsigned char> heap(n);  // exactly n bytes, so ASan sees an overrun
        for (auto& b : heap) b = (round & 1) ? alphabet[rng() % sizeof alphabet] : static_cast<unsigned char>(rng());
        for (bool complete : {false, true}) {
            unsigned used = 99;
            KeyPress key{};
            const int r = key_decode(heap.data(), n, complete, 0x7F, &used, &key);
            if (r == KEY_DECODE_MORE) {
                EXPECT_FALSE(complete);
                EXPECT_EQ(used, 0u);
            } else {
                EXPECT_GE(used, 1u);
                EXPECT_LE(used, n);
            }
            if (r == KEY_DECODE_KEY) {
                EXPECT_LT(key.key, KB_COUNT);
                EXPECT_LE(key.mod, KB_MOD_ALT);
            }
        }
    }
}

}  // namespace
