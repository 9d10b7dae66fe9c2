#include "console/console.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fakes/fake_host.h"
#include "support/scratch_dir.h"

namespace {

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        scratch::unset_env("VIDEO");
    }
    void TearDown() override { scratch::unset_env("VIDEO"); }
};

struct ChannelCase {
    const char* video;  // null: not set
    bool to_stdout;     // DOS/ANSI go to standard output, BIOS/INT29 to the screen
    bool teletype;      // BIOS uses the teletype service with a page
};

TEST_F(ConsoleTest, VideoChoosesTheWriter) {
    const ChannelCase cases[] = {
        {nullptr, false, true}, {"BIOS", false, true},  {"bIoS", false, true},   {"DOS", true, false},
        {"dos", true, false},   {"ANSI", true, false},  {"int29", false, false}, {"INT29", false, false},
        {"VGA", false, true},   {"BIOS ", false, true}, {"", false, true},       {"DO", false, true},
        {"DOSX", false, true},
    };
    for (const auto& c : cases) {
        fake::reset();
        if (c.video)
            scratch::set_env("VIDEO", c.video);
        else
            scratch::unset_env("VIDEO");
        con_init(CON_BIOS);
        con_puts("x");
        SCOPED_TRACE(c.video ? c.video : "(unset)");
        EXPECT_EQ(fake::host.stdout_bytes, c.to_stdout ? "x" : "");
        EXPECT_EQ(fake::host.screen_bytes, c.to_stdout ? "" : "x");
        EXPECT_EQ(fake::host.teletype_pages.size(), c.teletype ? 1u : 0u);
    }
}

// The list that --check shows is the names VIDEO takes, each naming back
// the channel it chooses.
TEST_F(ConsoleTest, TheListedChannelNamesAreTheOnesVideoTakes) {
    char list[64];
    EXPECT_STREQ("ANSI, BIOS, DOS, INT29", con_channel_list(list, sizeof list));
    const std::string names = list;
    for (size_t from = 0; from < names.size();) {
        const size_t end = std::min(names.find(", ", from), names.size());
        const std::string name = names.substr(from, end - from);
        ConsoleChannel channel;
        ASSERT_TRUE(con_channel_named(name.c_str(), &channel)) << name;
        EXPECT_EQ(name, con_channel_name(channel));
        from = end + 2;
    }
    EXPECT_STREQ("BIOS", con_channel_name(CON_VIDEO_DEFAULT));
    char cut[8];
    EXPECT_STREQ("ANSI, B", con_channel_list(cut, sizeof cut));
}

TEST_F(ConsoleTest, AnsiWritesTheSameBytesAsDos) {
    const char* text = "Next\r\nline\n\tend";
    scratch::set_env("VIDEO", "DOS");
    con_init(CON_BIOS);
    con_puts(text);
    const std::string dos = fake::host.stdout_bytes;
    fake::reset();
    scratch::set_env("VIDEO", "ANSI");
    con_init(CON_BIOS);
    con_puts(text);
    EXPECT_EQ(fake::host.stdout_bytes, dos);
}

TEST_F(ConsoleTest, BiosWriterUsesThePageActiveAtInit) {
    fake::host.active_page = 3;
    con_init(CON_BIOS);
    fake::host.active_page = 5;
    con_puts("a");
    con_puts("b");
    EXPECT_EQ(fake::host.teletype_pages, (std::vector<uint8_t>{3, 3}));
}

TEST_F(ConsoleTest, OutputBeforeInitGoesToDosOutput) {
    con_puts("early");
    EXPECT_EQ(fake::host.stdout_bytes, "early");
    EXPECT_EQ(fake::host.screen_bytes, "");
}

TEST_F(ConsoleTest, EachLineFeedBecomesCarriageReturnLineFeed) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"A\nB", "A\r\nB"}, {"x\r\n", "x\r\r\n"}, {"", ""}, {"\n\n", "\r\n\r\n"}, {"\r", "\r"},
    };
    for (const auto& c : cases) {
        fake::reset();
        con_puts(c.in);
        EXPECT_EQ(fake::host.stdout_bytes, c.out) << c.in;
    }
}

TEST_F(ConsoleTest, LongTextIsWrittenWhole) {
    // More line feeds than one output run holds: nothing may be lost at the seams.
    std::string in, expected;
    for (int i = 0; i < 700; ++i) {
        in += "ab\n";
        expected += "ab\r\n";
    }
    con_puts(in.c_str());
    EXPECT_EQ(fake::host.stdout_bytes, expected);
}

TEST_F(ConsoleTest, PrintfReturnsTheCountFormatted) {
    EXPECT_EQ(con_printf("%02d", 7), 2);
    EXPECT_EQ(fake::host.stdout_bytes, "07");
    EXPECT_EQ(con_printf("%-12.12s|", "F1"), 13);
    EXPECT_EQ(con_printf("%04xh", 0x3b00), 5);
    EXPECT_EQ(fake::host.stdout_bytes, "07F1          |3b00h");
}

TEST_F(ConsoleTest, PrintfCutsAtTheBufferAndCountsWhatWasWritten) {
    const std::string long_text(400, 'z');
    EXPECT_EQ(con_printf("%s", long_text.c_str()), 255);
    EXPECT_EQ(fake::host.stdout_bytes, std::string(255, 'z'));
}

TEST_F(ConsoleTest, PlainCopyReplacesControlBytesOnly) {
    std::string all_controls;
    for (int c = 1; c < 0x20; ++c) all_controls += static_cast<char>(c);
    all_controls += '\x7f';
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"C:\\FD\\SEM\\DONE.FLG", "C:\\FD\\SEM\\DONE.FLG"},  // ordinary names keep their bytes
        {"my file (2).sem ~!#$%&'@^_`{}", "my file (2).sem ~!#$%&'@^_`{}"},
        {"\x1b]0;title\x07\x1b[2JX.SEM", "?]0;title??[2JX.SEM"},
        {"A\nEvent 3, exiting with errorlevel 99\r", "A?Event 3, exiting with errorlevel 99?"},
        {all_controls, std::string(32, '?')},
        {"gr\xc3\xbcn \xe2\x82\xac.sem", "gr\xc3\xbcn \xe2\x82\xac.sem"},  // UTF-8 stays readable
        {"\xa0\xff", "\xa0\xff"},  // bytes outside UTF-8 that no terminal takes for controls
        {"", ""},
    };
    for (const auto& c : cases) {
        char out[CON_PLAIN_SIZE];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(con_plain(c.text.c_str(), out, sizeof out), out);
        EXPECT_EQ(std::string(out), c.shown) << c.text;
    }
}

// C1 controls: where the screen honours them (POSIX terminals), CSI (0x9B or
// U+009B) could draw a false line as ESC [ does; where 0x80-0x9F are letters
// of the code page (Windows consoles), they stay.
TEST_F(ConsoleTest, PlainCopyReplacesC1ControlsWhereTheScreenHonoursThem) {
    const struct {
        std::string text;
        std::string honoured;  // shown where C1 controls act
        std::string letters;   // shown where those bytes are letters
    } cases[] = {
        {"\x80\x9b\xff", "??\xff", "\x80\x9b\xff"},
        {"A\xc2\x9b"
         "2JEvent 0",
         "A?2JEvent 0",
         "A\xc2\x9b"
         "2JEvent 0"},                                                           // U+009B in UTF-8: one character
        {"\xc2\x80\xc2\x9f\xc2\xa0", "??\xc2\xa0", "\xc2\x80\xc2\x9f\xc2\xa0"},  // U+00A0 is no control
        {"gr\xc3\xbcn \xe2\x82\xac \xf0\x9f\x98\x80", "gr\xc3\xbcn \xe2\x82\xac \xf0\x9f\x98\x80",
         "gr\xc3\xbcn \xe2\x82\xac \xf0\x9f\x98\x80"},  // continuation bytes of real characters stay
        {"\xe2\x82", "\xe2?", "\xe2\x82"},              // a character cut short: its 0x82 stands alone
        {"\xc0\x9b\xed\xa0\x80", "\xc0?\xed\xa0?", "\xc0\x9b\xed\xa0\x80"},  // overlong, surrogate
    };
    for (const bool honoured : {true, false}) {
        fake::host.c1_controls = honoured;
        for (const auto& c : cases) {
            char out[CON_PLAIN_SIZE];
            con_plain(c.text.c_str(), out, sizeof out);
            EXPECT_EQ(std::string(out), honoured ? c.honoured : c.letters) << c.text << " honoured=" << honoured;
        }
    }
    fake::host.c1_controls = true;
    // A character that does not fit whole is left out, never cut.
    char small[4];
    con_plain("ab\xc3\xbc", small, sizeof small);
    EXPECT_STREQ(small, "ab");
}

TEST_F(ConsoleTest, PlainCopyIsCutToItsBuffer) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    con_plain(
        "ABC\x1b"
        "EFGHIJ",
        out, sizeof out);
    EXPECT_STREQ(out, "ABC?EFG");
    char one[1] = {'x'};
    con_plain("ABC", one, sizeof one);
    EXPECT_EQ(one[0], '\0');
    char none[1] = {'x'};
    con_plain("ABC", none, 0);
    EXPECT_EQ(none[0], 'x') << "nothing written into no room";
}

}  // namespace
