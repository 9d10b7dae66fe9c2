// Settings files that others write, in forms they should not have: NUL
// bytes, megabyte lines or no line end. Run under the sanitizers too, where
// a write past any buffer fails the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_host.h"
#include "main/startup.h"
#include "settings/settings.h"
#include "support/scratch_dir.h"

namespace {

class SettingsFileFault : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        ASSERT_TRUE(dir.ok());
        settings_clear();
    }
    void TearDown() override { settings_clear(); }

    // Reads the settings file with these bytes: the exit code, or NO_EXIT
    // when the reader returned.
    int read(const std::string& bytes) {
        EXPECT_TRUE(dir.write("TARVIK.CFG", bytes));
        return exit_code_of([&] { startup_settings((dir / "TARVIK.EXE").c_str()); });
    }

    std::vector<const ExitEntry*> entries() const {
        std::vector<const ExitEntry*> out;
        for (const ExitEntry* e = exit_list; e; e = e->next) out.push_back(e);
        return out;
    }

    scratch::Dir dir;
};

TEST_F(SettingsFileFault, NulBytesEndTheTextOfTheirLine) {
    // A NUL ends the text that the line's parser sees; the rest of that
    // line is lost, the next line is read as usual.
    const std::string bytes("/key=F1\0 /errorlevel=5 /scancode=3b00\r\n/key=F2 /scancode=3c00 /errorlevel=6\r\n", 77);
    ASSERT_EQ(read(bytes), NO_EXIT);
    const auto list = entries();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0]->key, "F1");
    EXPECT_EQ(list[0]->errorlevel, 0);
    EXPECT_EQ(list[0]->scancode, 0);
    EXPECT_STREQ(list[1]->key, "F2");
    EXPECT_EQ(list[1]->errorlevel, 6);

    // Nothing but NULs: lines without text, skipped.
    fake::reset();
    settings_clear();
    EXPECT_EQ(read(std::string(100000, '\0')), NO_EXIT);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(fake::host.all_bytes, "");
}

TEST_F(SettingsFileFault, MegabyteLines) {
    const size_t mb = 1 << 20;
    // Blanks: pieces without text are skipped, and the switches at the end
    // of the line (in its last piece) are read.
    EXPECT_EQ(read(std::string(mb, ' ') + "/key=F1 /scancode=3b00 /errorlevel=7\r\n"), NO_EXIT);
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0]->errorlevel, 7);

    // A value: the first piece sets it (cut to its field), the second piece
    // is a line of its own without a switch: rejected with a message cut to
    // the 255 characters of the message buffer.
    fake::reset();
    settings_clear();
    EXPECT_EQ(read("/description=" + std::string(mb, 'x') + "\r\n"), 1);
    const std::string& out = fake::host.all_bytes;
    const std::string head = "Unknown switch specified: '";
    ASSERT_EQ(out.compare(0, head.size(), head), 0) << out.substr(0, 80);
    EXPECT_LE(out.find("\r\r\n"), 255u);

    // A comment: only its first piece is one; the second is a bad line.
    fake::reset();
    settings_clear();
    EXPECT_EQ(read(";" + std::string(mb, 'c') + "\r\n"), 1);
}

TEST_F(SettingsFileFault, NoLineEndAtAll) {
    EXPECT_EQ(read("/key=F1 /scancode=3b00 /errorlevel=20"), NO_EXIT);
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0]->errorlevel, 20);
    EXPECT_EQ(entries()[0]->scancode, 0x3B00);
}

}  // namespace
