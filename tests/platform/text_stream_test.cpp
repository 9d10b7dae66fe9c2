// Text streams over the host's files: the cases every platform shares
// (descriptor fixtures in text_stream_posix_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "platform/common/dos_text.h"
#include "support/scratch_dir.h"
#include "support/text_read.h"

namespace {

class TextRead : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    scratch::Dir dir;
};

TEST_F(TextRead, DropsCarriageReturnsAndEndsAtCtrlZ) {
    std::string big;
    for (int i = 0; i < 300; ++i) big += "line\r\n";  // CRs on both sides of the 512-byte refills
    std::string big_text;
    for (int i = 0; i < 300; ++i) big_text += "line\n";
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"a\r\nb\rc\r\r\n", "a\nbc\n"},
        {"", ""},
        {"\r\r\r", ""},
        {"ab\x1a"
         "cd\n",
         "ab"},
        {"\x1a"
         "abc",
         ""},
        {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL is a character
        {"\xff\x80\x7f", "\xff\x80\x7f"},                  // returned as 0..255, never as the end
        {big, big_text},
        {big + "\x1a" + big, big_text},
        {std::string(1000, 'x') + "\x1a"
                                  "y",
         std::string(1000, 'x')},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(dir.write("t.txt", c.bytes));
        DosTextFile f;
        ASSERT_EQ(dos_text_open((dir / "t.txt").c_str(), &f), &f);
        EXPECT_EQ(read_all(&f), c.text) << c.bytes.substr(0, 20);
        dos_text_close(&f);
    }
}

TEST_F(TextRead, OpensThroughTheDosPathRules) {
    ASSERT_TRUE(dir.mkdir("Sub"));
    ASSERT_TRUE(dir.write("Sub/Tarvik.Cfg", "x"));
    DosTextFile f;
    ASSERT_NE(dos_text_open((dir.path() + "\\SUB\\TARVIK.CFG").c_str(), &f), nullptr);
    EXPECT_EQ(read_all(&f), "x");
    dos_text_close(&f);
}

}  // namespace
