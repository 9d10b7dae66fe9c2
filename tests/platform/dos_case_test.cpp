// Case mapping: the ASCII letters always, the upper half only by the pairs
// the platform set (Windows: its OEM code page's; POSIX: none, bytes stay).
#include "platform/common/dos_case.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/common/wildcard.h"

namespace {

// Code page 437's letters with umlauts: ü/Ü, ä/Ä, ö/Ö.
struct Cp437Pairs {
    unsigned char upper[128];
    unsigned char lower[128];
    Cp437Pairs() {
        for (int i = 0; i < 128; ++i) upper[i] = lower[i] = static_cast<unsigned char>(128 + i);
        const unsigned char pairs[][2] = {{0x81, 0x9A}, {0x84, 0x8E}, {0x94, 0x99}};
        for (const auto& p : pairs) {
            upper[p[0] - 128] = p[1];
            lower[p[1] - 128] = p[0];
        }
    }
};

class DosCase : public ::testing::Test {
  protected:
    void TearDown() override { dos_case_set_upper_half(nullptr, nullptr); }
};

TEST_F(DosCase, TheUpperHalfStaysWithoutPairs) {
    EXPECT_EQ(dos_toupper('\x81'), '\x81');
    EXPECT_EQ(dos_tolower('\x9A'), '\x9A');
    EXPECT_NE(dos_stricmp("M\x81LL.FLG", "M\x9ALL.FLG"), 0);
    char utf8[] = "m\xC3\xBCll";  // a UTF-8 name upper-cases as bytes
    dos_strupr(utf8);
    EXPECT_EQ(std::string(utf8), "M\xC3\xBCLL");
}

TEST_F(DosCase, TheUpperHalfPairsAsSet) {
    const Cp437Pairs cp;
    dos_case_set_upper_half(cp.upper, cp.lower);
    // (a, b, equal ignoring case)
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"M\x81LL.FLG", "m\x9All.flg", true},
        {"\x84RGER", "\x8Erger", true},
        {"\x94L", "\x99L", true},
        {"M\x81LL", "M\x84LL", false},
        {"M\x81LL", "MULL", false},
        {"\xE1", "SS", false},  // ß has no one-byte capital
    };
    for (const auto& c : cases) EXPECT_EQ(dos_stricmp(c.a, c.b) == 0, c.same) << c.a << " " << c.b;
    EXPECT_EQ(dos_toupper('\x81'), '\x9A');
    EXPECT_EQ(dos_tolower('\x9A'), '\x81');
    EXPECT_EQ(dos_toupper('\xE1'), '\xE1');
    // A pattern finds the name whatever the case of its letters.
    EXPECT_TRUE(wild_match("M\x9A*.FLG", "m\x81ll.flg"));
    EXPECT_TRUE(wild_match("m\x81LL.FLG", "M\x9ALL.flg"));
    EXPECT_FALSE(wild_match("M\x84*.FLG", "m\x81ll.flg"));
    // A byte is a character: "?" is one letter, 0x84 no UTF-8 continuation.
    EXPECT_TRUE(wild_match("?\x8E*.FLG", "\x81\x84rger.flg"));
    EXPECT_FALSE(wild_match("?*.FLG", ".flg"));
}

TEST_F(DosCase, WithoutPairsAUtf8SequenceIsOneCharacter) {
    EXPECT_TRUE(wild_match("M?LLER.TXT", "M\xC3\xBCLLER.TXT"));
    EXPECT_FALSE(wild_match("M??LLER.TXT", "M\xC3\xBCLLER.TXT"));
}

}  // namespace
