// Directory search on the host file system: the cases every platform shares
// (POSIX fixtures in find_posix_test.cpp, Windows ones in find_win32_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/common/dos_error.h"
#include "platform/common/dos_find.h"
#include "platform/common/dos_found_entry.h"
#include "support/scratch_dir.h"

namespace {

using Names = std::set<std::string>;

// Every name a search returns; a name seen twice is a fault.
Names find_all(const std::string& pattern) {
    Names names;
    DosFindData f;
    for (int r = dos_find_first(pattern.c_str(), &f); r == 0; r = dos_find_next(&f))
        EXPECT_TRUE(names.insert(f.name).second) << "twice: " << f.name;
    // A search that has run to its end has let go of its own state, so no close is needed here.
    EXPECT_EQ(f.state, nullptr);
    return names;
}

// Each test gets an empty scratch directory of its own, so the sets of names it expects are
// complete.
class Search : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.ok());
        dos_error_number = 0;
    }
    std::string in(const std::string& pattern) const { return root.path() + "/" + pattern; }

    scratch::Dir root;
};

TEST_F(Search, ReportsDosNamesUpperCasedAndLongNamesAsTheyAre) {
    for (const char* name : {"fdxit1.5", "Mixed.Sem", "FDXIT1", "Long.Name.sem", "fdxit1.12345", "my file.sem"})
        ASSERT_TRUE(root.write(name)) << name;
    // The first three names fit the DOS form and come back in upper case. The others keep their
    // spelling: one has two dots, one a five-letter extension, one a space.
    EXPECT_EQ(find_all(in("*.*")),
              (Names{"FDXIT1.5", "MIXED.SEM", "FDXIT1", "Long.Name.sem", "fdxit1.12345", "my file.sem"}));
    EXPECT_EQ(find_all(in("FDXIT1.*")), (Names{"FDXIT1.5", "FDXIT1", "fdxit1.12345"}));
    // Without a dot the pattern asks for an empty extension, so FDXIT1.5 and MIXED.SEM stay out; a
    // long name is matched as a whole and comes in.
    EXPECT_EQ(find_all(in("*")), (Names{"FDXIT1", "Long.Name.sem", "fdxit1.12345", "my file.sem"}));
    EXPECT_EQ(find_all(in("*.SEM")), (Names{"MIXED.SEM", "Long.Name.sem", "my file.sem"}));
}

TEST_F(Search, ManyFilesEachReturnedOnce) {
    Names expected;
    // Every fifth file is a .SEM, from F0.SEM to F495.SEM: 100 to be found among 400 others.
    for (int i = 0; i < 500; ++i) {
        const std::string name = "F" + std::to_string(i) + (i % 5 == 0 ? ".SEM" : ".TMP");
        ASSERT_TRUE(root.write(name));
        if (i % 5 == 0) expected.insert(name);
    }
    EXPECT_EQ(find_all(in("F*.SEM")), expected);
}

TEST_F(Search, CloseEndsASearchEarlyAndMayBeRepeated) {
    ASSERT_TRUE(root.write("A.SEM") && root.write("B.SEM"));
    DosFindData f;
    ASSERT_EQ(dos_find_first(in("*.SEM").c_str(), &f), 0);
    EXPECT_NE(f.state, nullptr);
    dos_find_close(&f);
    EXPECT_EQ(f.state, nullptr);
    dos_find_close(&f);
    // A closed search has nothing to go on with, so the next call must fail rather than use the
    // old state.
    EXPECT_EQ(dos_find_next(&f), -1);
    // A direct hit closes the same way.
    ASSERT_EQ(dos_find_first(in("A.SEM").c_str(), &f), 0);
    dos_find_close(&f);
    EXPECT_EQ(f.state, nullptr);
}

// Beyond the room DosScan holds, the patterns take room from the heap: a
// hundred are as good as one, and each finds its matches.
TEST_F(Search, AScanHoldsAsManyPatternsAsItIsGiven) {
    ASSERT_TRUE(root.write("A.SEM") && root.write("F150.FLG"));
    DosScan scan;
    ASSERT_EQ(0, dos_scan_open((root.path() + "/").c_str(), &scan));
    for (int i = 0; i < 200; ++i) {
        // Odd numbers all get *.SEM, even ones a name of their own. So A.SEM meets the 100 odd
        // patterns, and F150.FLG meets number 150 alone.
        const std::string pattern = i % 2 ? "*.SEM" : "F" + std::to_string(i) + ".FLG";
        // The value returned is the pattern's number, counted from 0, by which a match later tells
        // which patterns it met.
        EXPECT_EQ(i, dos_scan_add(&scan, pattern.c_str()));
    }
    std::vector<std::string> seen;
    DosScanMatch m;
    while (dos_scan_next(&scan, &m) == 0) {
        EXPECT_EQ(m.pattern_count, 200u);
        std::vector<int> patterns;
        // The walk starts from -1 and hands back the last number to get the next one; a negative
        // result ends it.
        for (int i = dos_scan_match_next(&m, -1); i >= 0; i = dos_scan_match_next(&m, i)) patterns.push_back(i);
        if (std::string(m.name) == "F150.FLG") {
            EXPECT_EQ(patterns, std::vector<int>{150});
        } else {
            EXPECT_EQ(patterns.size(), 100u);
            EXPECT_TRUE(dos_scan_match_has(&m, 1) && dos_scan_match_has(&m, 199) && !dos_scan_match_has(&m, 150));
        }
        seen.push_back(m.name);
    }
    // The order of a directory is not fixed, so the names are sorted first. A vector, unlike a
    // set, would also show a name returned twice.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"A.SEM", "F150.FLG"}));
    dos_scan_close(&scan);
    EXPECT_EQ(scan.state, nullptr);
}

// Two searches that reach one file by two paths find one entry.
TEST_F(Search, TheSameEntryWhateverThePathToIt) {
    ASSERT_TRUE(root.mkdir("sem") && root.write("sem/a.sem") && root.write("sem/b.sem") && root.mkdir("other") &&
                root.write("other/a.sem"));
    const auto found = [](const std::string& pattern) {
        DosFindData f;
        EXPECT_EQ(dos_find_first(pattern.c_str(), &f), 0) << pattern;
        // The entry is used after its search is closed, so it must not depend on the search's
        // state.
        dos_find_close(&f);
        return f.found;
    };
    const DosFoundEntry a = found(in("sem/A.SEM"));
    // What counts is the file reached: the way round through other/.. changes nothing, while the
    // same name in another directory is another entry.
    const struct {
        std::string pattern;
        bool same;
    } cases[] = {
        {in("sem/A.SEM"), true},
        {in("other/../sem/a.*"), true},
        {in("sem/B.SEM"), false},
        {in("other/A.SEM"), false},
    };
    for (const auto& c : cases) {
        const DosFoundEntry e = found(c.pattern);
        EXPECT_EQ(dos_same_entry(&a, &e), c.same) << c.pattern;
        EXPECT_EQ(dos_same_entry(&e, &a), c.same) << c.pattern;
    }
    // An entry of all zeros stands for nothing found and must equal no real one.
    DosFoundEntry none{};
    EXPECT_FALSE(dos_same_entry(&a, &none));
}

}  // namespace
