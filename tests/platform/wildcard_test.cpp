#include "platform/common/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Either case passes, with one to eight characters before the dot and one to three after it. A dot
// with nothing before or behind it fails, and so do a second dot, a blank, the characters + = , ;
// [ ] and bytes beyond ASCII.
TEST(Wildcard, NamesThatDosCanHold) {
    const struct {
        const char* name;
        bool is_83;
    } cases[] = {
        {"FDXIT1.5", true},  {"fdxit1.5", true},      {"A", true},        {"ABCDEFGH.ABC", true},
        {"FDXIT-2.7", true}, {"$~!#%&'(.)-@", true},  {"{}^_`.~", true},  {"ABCDEFGHI", false},
        {"ABC.ABCD", false}, {"A.B.C", false},        {"NAME.", false},   {".SEM", false},
        {"", false},         {"MY FILE", false},      {"A+B.TXT", false}, {"A[1].TXT", false},
        {"A;B", false},      {"\xc3\x84.SEM", false}, {"A=B", false},     {"A,B", false},
    };
    for (const auto& c : cases) EXPECT_EQ(wild_is_83(c.name), c.is_83) << c.name;
}

TEST(Wildcard, ElevenCharacterForm) {
    const struct {
        const char* text;
        const char* fcb;
    } cases[] = {
        {"FDXIT1.*", "FDXIT1  ???"},
        {"*.*", "???????????"},
        {"*", "????????   "},
        {"ab*cd.s*m", "AB??????S??"},
        {"ABCDEFGHIJ.SEMX", "ABCDEFGHSEM"},
        {"A?.?", "A?      ?  "},
        {"NAME.", "NAME       "},
        {".SEM", "        SEM"},
    };
    for (const auto& c : cases) {
        // Eleven columns leave no room for a terminating NUL, so the string below is built with
        // its length.
        char out[11];
        wild_fcb(c.text, out);
        EXPECT_EQ(std::string(out, 11), c.fcb) << c.text;
    }
}

TEST(Wildcard, PatternAgainstName) {
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        // 8.3 names, matched in the 11-character form.
        {"FDXIT1.*", "FDXIT1.5", true},
        {"FDXIT1.*", "fdxit1.300", true},
        {"FDXIT1.*", "FDXIT1", true},  // '?' matches the padding blank
        {"FDXIT1.*", "FDXIT10.5", false},
        {"FDXIT1.*", "FDXIT2.5", false},
        {"FDXIT-2.*", "FDXIT-2.1", true},
        {"FDXIT-2.*", "FDXIT-20.1", false},
        {"*.*", "README", true},
        {"*.*", "A.B", true},
        {"*", "README", true},
        {"*", "DONE.FLG", false},  // no extension in the pattern: none in the name
        {"*.", "README", true},
        {"*.SEM", "go.sem", true},
        {"*.SEM", "GO.SEMX", false},  // a long name: ".SEM" must end it
        {"*.SEM", "GO.SE", false},
        {"A*Z.SEM", "ABC.SEM", true},  // characters after '*' in its field are ignored
        {"?.SEM", "A.SEM", true},
        {"??.SEM", "A.SEM", true},  // '?' also matches the blank
        {"?.SEM", "AB.SEM", false},
        {"ABCDEFGHIJ.SEM", "ABCDEFGH.SEM", true},  // cut to 8.3
        {"ABCDEFGH.SEMX", "ABCDEFGH.SEM", true},
        {"DONE.FLG", "done.flg", true},
        {"DONE.FLG", "DONE.FL", false},
        {"DONE", "DONE.FLG", false},
        {"A.B.C", "A.B", false},  // several dots: no 8.3 name matches
        // Host names DOS cannot hold, matched the way a Linux user expects.
        {"*.SEM", "my.file.sem", true},
        {"*", "my.file.sem", true},
        {"*.*", "no_extension_at_all", true},
        {"FDXIT1.*", "FDXIT1.12345", true},
        {"FDXIT1.*", "fdxit10.12345", false},
        {"LONGNAME1.*", "longname1", true},  // NAME.* also matches NAME
        {"LONGNAME1.*", "longname12", false},
        {"ABCDEFGHIJ.SEM", "abcdefghij.sem", true},
        {"ABCDEFGHIJ.SEM", "abcdefghijk.sem", false},
        {"ABCDEFGH.SEM", "abcdefghij.sem", false},
        {"A.B.C", "a.b.c", true},
        {"A?C.D.E", "abc.d.e", true},
        {"A?C.D.E", "ac.d.e", false},
        {"?GYPTEN.TXT", "\xc3\x84gypten.txt", true},  // one '?' for one UTF-8 letter
        {"??GYPTEN.TXT", "\xc3\x84gypten.txt", false},
        {"*N.TXT", "\xc3\x84gypten.txt", true},
        {"MY*FILE", "my big file", true},
        {"*A*A*A*B", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.aaaa", false},
        {"*.LOG.*", "x.log.1", true},
        {"*.LOG.*", "x.log", false},
        // What follows the last '*' ends the name, in any case; a '?' there still counts characters.
        {"*.Partial", "mail-queue-1.PARTIAL", true},
        {"*.PARTIAL", "x.partia", false},
        {"*-1.PARTIAL", "1.partial.x", false},
        {"MAIL*.S?M", "mail.queue.sxm", true},
        {"MAIL*.S?M", "mail.queue.sm", false},
        {"*\xc3\xa9.TXT", "a.caf\xc3\xa9.txt", true},
        {"*?.TXT", "\xc3\x84.b.txt", true},
        {"[1].TXT", "[1].txt", true},  // brackets are plain characters
        {"[1].TXT", "1.txt", false},
        // Patterns that match nothing.
        {"", "A", false},
        {".", "A", false},
        {"..", "A", false},
    };
    for (const auto& c : cases) EXPECT_EQ(wild_match(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

// The longest pattern accepted has 255 characters; 256 gives -1, like the patterns that can match
// nothing. The longest one is also matched against a name of the same length in the other case,
// which would fail if compiling had cut it.
TEST(Wildcard, CompileRejectsPatternsThatMatchNothing) {
    WildPattern p;
    EXPECT_EQ(wild_compile("", &p), -1);
    EXPECT_EQ(wild_compile(".", &p), -1);
    EXPECT_EQ(wild_compile("..", &p), -1);
    EXPECT_EQ(wild_compile(std::string(256, 'A').c_str(), &p), -1);
    ASSERT_EQ(wild_compile(std::string(255, 'A').c_str(), &p), 0);
    EXPECT_TRUE(wild_matches(&p, std::string(255, 'a').c_str()));
}

// Every pattern and name of a few characters (both cases, a dot, a DOS
// name character, a letter of two bytes, a name too long for 8.3): a name
// a pattern matches begins with the pattern's first character, which lets
// a scan of many patterns pass most of them over.
TEST(Wildcard, AMatchedNameBeginsWithThePatternsFirstCharacter) {
    const std::vector<std::string> pattern_chars = {"a", "A", "b", ".", "~", "\xc3\xa9", "*", "?"};
    const std::vector<std::string> name_chars = {"a", "A", "b", ".", "~", "\xc3\xa9", "ABCDEFGHI"};
    const auto all = [](const std::vector<std::string>& chars, unsigned longest) {
        std::vector<std::string> out = {""};
        for (size_t from = 0, length = 0; length < longest; ++length) {
            const size_t to = out.size();
            for (size_t i = from; i < to; ++i)
                for (const std::string& c : chars) out.push_back(out[i] + c);
            from = to;
        }
        out.erase(out.begin());
        return out;
    };
    const std::vector<std::string> patterns = all(pattern_chars, 3);
    std::vector<std::string> names = all(name_chars, 4);
    names.insert(names.end(), {"ABCDEFGH.TXT", "a.b.c", ".hidden", "~1.TMP", "\xc3\xa9t\xc3\xa9.txt"});
    std::vector<WildName> prepared(names.size());
    for (size_t n = 0; n < names.size(); ++n) wild_prepare(names[n].c_str(), &prepared[n]);
    unsigned long matches = 0, keyed = 0;
    for (const std::string& text : patterns) {
        WildPattern p;
        if (wild_compile(text.c_str(), &p) != 0) continue;
        const int key = wild_pattern_key(&p);
        for (size_t n = 0; n < names.size(); ++n) {
            if (!wild_matches_name(&p, &prepared[n])) continue;
            ++matches;
            if (key < 0) continue;
            ++keyed;
            ASSERT_EQ(static_cast<unsigned>(key), wild_name_key(&prepared[n])) << text << " / " << names[n];
        }
    }
    // The walk saw both kinds of match.
    EXPECT_GT(keyed, 1000u);
    EXPECT_GT(matches - keyed, 1000u);
}

// Brackets, which a shell would read as a set of characters, make no pattern here, in agreement
// with wild_match.
TEST(Wildcard, WildcardsAreStarAndQuestionMark) {
    EXPECT_TRUE(wild_has_wildcards("*.SEM"));
    EXPECT_TRUE(wild_has_wildcards("A?"));
    EXPECT_FALSE(wild_has_wildcards("DONE.FLG"));
    EXPECT_FALSE(wild_has_wildcards("[A]"));
}

}  // namespace
