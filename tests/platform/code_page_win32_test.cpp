// The case pairs of a code page's upper half, as Windows has the letters.
#include "platform/win32/fs/code_page.h"

#include <gtest/gtest.h>

namespace {

TEST(Win32CodePage, CasePairsOfTheUpperHalf) {
    // (code page, lower, upper): a pair both ways; a byte without one maps to itself.
    const struct {
        unsigned code_page;
        unsigned char lower;
        unsigned char upper;
    } cases[] = {
        {437, 0x81, 0x9A},   // ü Ü
        {437, 0x84, 0x8E},   // ä Ä
        {850, 0x94, 0x99},   // ö Ö
        {850, 0xA0, 0xB5},   // á Á, which 437 lacks
        {1252, 0xFC, 0xDC},  // ü Ü
        {437, 0xE1, 0xE1},   // ß
        {437, 0xB3, 0xB3},   // a box line
    };
    for (const auto& c : cases) {
        unsigned char upper[128], lower[128];
        win32_case_pairs(c.code_page, upper, lower);
        EXPECT_EQ(upper[c.lower - 128], c.upper) << c.code_page << " " << int(c.lower);
        EXPECT_EQ(lower[c.upper - 128], c.lower) << c.code_page << " " << int(c.upper);
    }
}

TEST(Win32CodePage, AMultiByteCodePageKeepsItsBytes) {
    unsigned char upper[128], lower[128];
    win32_case_pairs(65001, upper, lower);
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(upper[i], 128 + i);
        EXPECT_EQ(lower[i], 128 + i);
    }
}

// Names between OEM and UTF-16 (the suite's prefix: OEM 437, ANSI 1252). A
// name narrowed exactly never holds a near character in place of one that
// OEM lacks: it would name another file.
TEST(Win32CodePage, NamesBetweenOemAndUtf16) {
    if (GetOEMCP() != 437 || GetACP() != 1252) GTEST_SKIP() << "code pages " << GetOEMCP() << " and " << GetACP();
    const struct {
        WCHAR wide;
        int exact;    // the byte, or -1: none
        int nearest;  // the byte Windows gives
    } cases[] = {
        {L'a', 'a', 'a'},     {0x00FC, 0x81, 0x81},  // ü
        {0x2502, 0xB3, 0xB3},                        // a box line
        {0x0100, -1, 'A'},                           // Ā, which 437 lacks: its near letter
        {0x4E2D, -1, '?'},                           // no near character: the default one
    };
    for (const auto& c : cases) {
        char byte[4] = {};
        const int exact = win32_oem_from_wide(&c.wide, 1, byte, sizeof byte, WIN32_EXACT);
        EXPECT_EQ(exact == 1 ? static_cast<unsigned char>(byte[0]) : -1, c.exact) << std::hex << c.wide;
        ASSERT_EQ(win32_oem_from_wide(&c.wide, 1, byte, sizeof byte, WIN32_NEAREST), 1) << std::hex << c.wide;
        EXPECT_EQ(static_cast<unsigned char>(byte[0]), c.nearest) << std::hex << c.wide;
        if (c.exact < 0) continue;
        WCHAR back[2] = {};
        const char narrow = static_cast<char>(c.exact);
        ASSERT_EQ(win32_oem_to_wide(&narrow, 1, back, 2), 1);
        EXPECT_EQ(back[0], c.wide);
    }
}

// A path for a call by handle is read in the code page the file functions
// take it in, so that both name one file.
TEST(Win32CodePage, PathsInTheCodePageOfTheFileFunctions) {
    if (GetOEMCP() != 437 || GetACP() != 1252) GTEST_SKIP() << "code pages " << GetOEMCP() << " and " << GetACP();
    const bool ansi = AreFileApisANSI();
    WCHAR wide[8];
    SetFileApisToOEM();
    ASSERT_EQ(win32_path_to_wide("C:\\\xFC", wide, 8), 5);
    EXPECT_EQ(wide[3], 0x207F);  // ⁿ in 437
    SetFileApisToANSI();
    ASSERT_EQ(win32_path_to_wide("C:\\\xFC", wide, 8), 5);
    EXPECT_EQ(wide[3], 0x00FC);  // ü in 1252
    if (!ansi) SetFileApisToOEM();
}

}  // namespace
