// The case pairs of a code page's upper half, as Windows has the letters.
#include "platform/win32/host/code_page.h"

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

}  // namespace
