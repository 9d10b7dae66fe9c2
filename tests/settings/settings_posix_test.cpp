// The settings file's name as the reports show it, for names that hold
// control bytes, which a Windows file name can't; and the bytes of a file
// marked as UTF-8, which POSIX keeps as the host's names.
#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_host.h"
#include "main/startup.h"
#include "settings/settings.h"
#include "settings_switch_list.h"
#include "support/scratch_dir.h"

namespace {

using fake::device;

const std::string switch_list = device(kSettingsSwitchList);

class SettingsName : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        settings_clear();
        ASSERT_TRUE(dir.ok());
    }
    void TearDown() override { settings_clear(); }
    // Reads the settings; the exit code, or -1 when it returned.
    int read(const std::string& program_path) {
        return exit_code_of([&] { startup_settings(program_path.c_str()); });
    }

    scratch::Dir dir;
};

// The settings file's name comes from the program's path: shown plain in
// every message that names it.
TEST_F(SettingsName, IsShownPlain) {
    const std::string odd = dir / "t\x1b[2Jk";
    const std::string shown = dir / "t?[2Jk.CFG";
    EXPECT_EQ(read(odd), 2);
    EXPECT_EQ(fake::host.all_bytes, shown + " : No such file or directory\r\r\n");

    fake::reset();
    ASSERT_TRUE(dir.write("t\x1b[2Jk.CFG", "/e=1 x\r\n"));
    EXPECT_EQ(read(odd), 1);
    EXPECT_EQ(fake::host.all_bytes, shown + ": Invalid setting: 'x'" +
                                        device("\r\n\r\nValid settings in " + shown + " are:\r\n\r\n") + switch_list);

    fake::reset();
    const std::string long_odd = "/" + std::string(125, 'p') + "\x07";
    EXPECT_EQ(read(long_odd), 2);
    EXPECT_EQ(fake::host.all_bytes, "Settings file name too long (127 characters at most) for program '/" +
                                        std::string(125, 'p') + "?'\r\r\n");
}

// The host's names are UTF-8: a file marked as UTF-8 keeps its names as
// written, its mark no part of the first line, and bytes that aren't UTF-8
// are kept too, as in a file without the mark.
TEST_F(SettingsName, AFileMarkedAsUtf8KeepsItsBytes) {
    ASSERT_TRUE(
        dir.write("tarvik.CFG", "\xEF\xBB\xBF/sem=M\xC3\x9CLL.FLG /e=30\r\n/sem=\xE2\x82\xAC\x9A.FLG /e=31\r\n"));
    EXPECT_EQ(read(dir / "tarvik"), -1);
    ASSERT_NE(exit_list, nullptr);
    ASSERT_NE(exit_list->next, nullptr);
    EXPECT_STREQ(exit_list->semaphore, "M\xC3\x9CLL.FLG");
    EXPECT_STREQ(exit_list->next->semaphore, "\xE2\x82\xAC\x9A.FLG");
    EXPECT_EQ(exit_list->utf8, 1);
    EXPECT_EQ(fake::host.all_bytes, "");
}

}  // namespace
