/*
 * Compares the text that list_switches writes to the fake console with the expected list, for the
 * real settings table, a table made of edge cases and one without entries. A table ends at the
 * entry whose name is null.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fakes/fake_host.h"
#include "settings/settings.h"
#include "settings/switch_list.h"
#include "settings/switches.h"
#include "settings_switch_list.h"

namespace {

using fake::device;

class SwitchList : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        settings_clear();
    }
};

// The expected text is the one the settings tests append to their messages, so a changed table
// must be matched there once for both.
TEST_F(SwitchList, ListsTheSettingsTable) {
    EXPECT_EQ(list_switches(settings_table), 0);
    EXPECT_EQ(fake::host.all_bytes, device(kSettingsSwitchList));
}

// A switch text of 4 characters is padded to 25, one of 24 gets there with a single blank, and
// longer ones still get that blank.
TEST_F(SwitchList, PutsHelpInColumn25OrOneBlankBehind) {
    // The table's entries need a target to point at; its value plays no part here.
    int v = 0;
    const SwitchDef table[] = {
        {"a", 0, &v, 2, 1, nullptr, "short"},                                  // 4 characters
        {"abcdefghijklmnopqrstu", SW_VALUE | SW_SIGNED, &v, 2, 0, "", "24"},   // 3 + 21 + 3 = 27
        {"abcdefghijklmnopqrstuv", 0, &v, 2, 1, nullptr, "exactly 25"},        // 3 + 22 = 25
        {"abcdefghijklmnopqrstu", 0, &v, 2, 1, nullptr, "exactly 24"},         // 3 + 21 = 24
        {"width", SW_VALUE | SW_HEX, &v, 2, 0, nullptr, "own name as value"},  // no value_name
        {"flag", SW_ONOFF | SW_VALUE | SW_SIGNED, &v, 2, 1, "n", "both"},
        {"quiet", SW_ONOFF, &v, 2, 1, nullptr, nullptr},  // no help: no blanks either
        {"level", SW_VALUE | SW_SIGNED, &v, 2, 0, "n", nullptr},
        {nullptr, 0, nullptr, 0, 0, nullptr, nullptr},
    };
    EXPECT_EQ(list_switches(table), 0);
    const std::string expected =
        "  /a                     short\r\n"
        "  /abcdefghijklmnopqrstu=<> 24\r\n"
        "  /abcdefghijklmnopqrstuv exactly 25\r\n"
        "  /abcdefghijklmnopqrstu exactly 24\r\n"
        "  /width=<width>         own name as value\r\n"
        "  /[no]flag=<n>          both\r\n"
        "  /[no]quiet\r\n"
        "  /level=<n>\r\n";
    EXPECT_EQ(fake::host.all_bytes, device(expected));
}

TEST_F(SwitchList, AnEmptyTableWritesNothing) {
    const SwitchDef table[] = {{nullptr, 0, nullptr, 0, 0, nullptr, nullptr}};
    EXPECT_EQ(list_switches(table), 0);
    EXPECT_EQ(fake::host.all_bytes, "");
}

}  // namespace
