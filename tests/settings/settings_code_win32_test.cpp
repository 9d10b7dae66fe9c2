// A settings file marked as UTF-8 on Windows: its lines in the OEM code page
// of names (437 and 850 both have Ü as 9Ah), or refused whole.
#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_host.h"
#include "settings/settings.h"
#include "support/scratch_dir.h"

namespace {

struct Read {
    SettingsLineVerdict verdict;
    SettingsRejected rejected;
};

Read read_file(scratch::Dir& dir, const std::string& content) {
    settings_clear();
    EXPECT_TRUE(dir.write("TASK1.CFG", content));
    Read r{};
    r.verdict = settings_read_file((dir / "TASK1.CFG").c_str(), nullptr, nullptr, &r.rejected);
    return r;
}

TEST(SettingsCode, AFileMarkedAsUtf8IsReadInTheOemCodePage) {
    fake::reset();
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok());
    const Read r = read_file(dir, "\xEF\xBB\xBF/sem=M\xC3\x9CLL.FLG /e=30 /desc=\"M\xC3\xBCll\"\r\n");
    ASSERT_EQ(r.verdict, SETTINGS_LINE_TAKEN);
    ASSERT_NE(exit_list, nullptr);
    EXPECT_STREQ(exit_list->semaphore, "M\x9ALL.FLG");
    EXPECT_STREQ(exit_list->description, "M\x81ll");
    EXPECT_EQ(exit_list->utf8, 1);
    settings_clear();
}

TEST(SettingsCode, ALineTheOemCodePageCantHoldIsRefusedWithItsLine) {
    fake::reset();
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok());
    // (content, verdict, the line refused, the message's end)
    const struct {
        const char* content;
        SettingsLineVerdict verdict;
        int32_t line;
        const char* message_end;
    } cases[] = {
        // The euro sign: in neither 437 nor 850, and no near letter stands in.
        {"\xEF\xBB\xBF/e=3\r\n/sem=\xE2\x82\xAC.FLG /e=30\r\n", SETTINGS_LINE_NOT_IN_CODE_PAGE, 2,
         ": Character not in the OEM code page: '/sem=\xE2\x82\xAC.FLG /e=30'"},
        // A letter with an accent that 437 lacks must not become its bare letter.
        {"\xEF\xBB\xBF/sem=\xC5\x81\xC3\xB3"
         "d\xC5\xBA.FLG /e=30\r\n",
         SETTINGS_LINE_NOT_IN_CODE_PAGE, 1, nullptr},
        {"\xEF\xBB\xBF/sem=M\x9ALL.FLG /e=30\r\n", SETTINGS_LINE_NOT_UTF8, 1,
         ": Not UTF-8, as the byte-order mark says: '/sem=M\x9ALL.FLG /e=30'"},
    };
    for (const auto& c : cases) {
        const Read r = read_file(dir, c.content);
        EXPECT_EQ(r.verdict, c.verdict) << c.content;
        EXPECT_EQ(r.rejected.line, c.line) << c.content;
        const std::string message = r.rejected.message;
        if (c.message_end) {
            const std::string end = c.message_end;
            EXPECT_TRUE(message.size() > end.size() &&
                        message.compare(message.size() - end.size(), end.size(), end) == 0)
                << message;
        }
        EXPECT_EQ(exit_list == nullptr, c.line == 1) << c.content;
    }
    settings_clear();
}

}  // namespace
