// The BIOS words of every key and modifier, as the program looks them up,
// against the list they were made from (tools/bios-keys.tsv): the keys in
// the order of the list are the key numbers.
#include "platform/common/key_words.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

uint16_t word(const std::string& text) {
    return text == "-" ? 0 : static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
}

TEST(KeyWords, EveryKeyAndModifierGivesTheWordsOfTheList) {
    std::ifstream list(TARVIK_BIOS_KEYS);
    ASSERT_TRUE(list) << TARVIK_BIOS_KEYS;
    std::string line, last_key;
    std::getline(list, line);  // the header
    int key = -1, rows = 0;
    while (std::getline(list, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string name, modifier, standard, enhanced;
        ASSERT_TRUE(std::getline(fields, name, '\t') && std::getline(fields, modifier, '\t') &&
                    std::getline(fields, standard, '\t') && std::getline(fields, enhanced, '\t'))
            << line;
        if (name != last_key) ++key;
        last_key = name;
        const uint8_t mod = modifier == "none"    ? KB_MOD_NONE
                            : modifier == "Shift" ? KB_MOD_SHIFT
                            : modifier == "Ctrl"  ? KB_MOD_CTRL
                                                  : KB_MOD_ALT;
        SCOPED_TRACE(name + " " + modifier);
        uint16_t s = 0xFFFF, e = 0xFFFF;
        EXPECT_EQ(word(enhanced) != 0, key_words(KeyPress{static_cast<uint8_t>(key), mod}, &s, &e));
        EXPECT_EQ(word(standard), s);
        EXPECT_EQ(word(enhanced), e);
        ++rows;
    }
    EXPECT_EQ(KB_COUNT, key + 1);
    EXPECT_EQ(4 * KB_COUNT, rows);
    // Past the table there is no key.
    uint16_t s, e;
    EXPECT_FALSE(key_words(KeyPress{KB_COUNT, KB_MOD_NONE}, &s, &e));
    EXPECT_FALSE(key_words(KeyPress{KB_A, KB_MOD_ALT + 1}, &s, &e));
}

}  // namespace
