// The take of a found entry and the give-back of a take cut short on
// Windows: a scan that lists a directory gives back this machine's
// leftovers whose taker is gone, shown again, and nothing else.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/common/dos_error.h"
#include "platform/common/dos_find.h"
#include "platform/common/dos_leftovers.h"
#include "platform/common/taken_name.h"
#include "platform/dos_file.h"
#include "platform/dos_taken.h"
#include "platform/host_take.h"
#include "support/scratch_dir.h"
#include "take_names.h"

namespace {

// Every entry of the folder, hidden ones too.
Names entries(const std::string& folder) {
    Names names;
    WIN32_FIND_DATAA e;
    const HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &e);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = e.cFileName;
        if (name != "." && name != "..") names.insert(name);
    } while (FindNextFileA(h, &e));
    FindClose(h);
    return names;
}

// A leftover as a take leaves it: hidden.
bool leave(const scratch::Dir& dir, const std::string& name) {
    return dir.write(name, "taken") && SetFileAttributesA((dir / name).c_str(), FILE_ATTRIBUTE_HIDDEN);
}

class Take : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    scratch::Dir dir;
};

TEST_F(Take, AScanGivesBackThisMachinesLeftoversWhoseTakerIsGone) {
    const TakenTaker self = take_self();
    ASSERT_EQ('w', self.kind);
    // No process has an id that is no multiple of four.
    const TakenTaker gone{'w', self.machine, 0x7ffffffdu, 1};
    const TakenTaker reused{'w', self.machine, self.process, self.start ^ 1u};
    const TakenTaker elsewhere{'w', self.machine ^ 1u, gone.process, 1};
    const TakenTaker posix{'p', self.machine, gone.process, 1};
    const struct {
        const char* why;
        std::string hidden;
        const char* back;  // the name it goes back under; null: left as it is
    } cases[] = {
        {"its taker gone", hidden(gone, "FDXIT1.5"), "FDXIT1.5"},
        {"its process id now another process's", hidden(reused, "FDXIT1.6"), "FDXIT1.6"},
        {"its taker still runs", hidden(self, "FDXIT1.5"), nullptr},
        {"another machine's", hidden(elsewhere, "FDXIT1.5"), nullptr},
        {"a POSIX program's", hidden(posix, "FDXIT1.5"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        scratch::Dir d;
        ASSERT_TRUE(d.ok() && leave(d, c.hidden));
        Names seen = scan(d.path(), "FDXIT1.*");
        const Names second = scan(d.path(), "FDXIT1.*");
        seen.insert(second.begin(), second.end());
        const Names expected = c.back ? Names{c.back} : Names{};
        EXPECT_EQ(expected, seen);
        EXPECT_EQ(expected, second);
        EXPECT_EQ(c.back ? Names{c.back} : Names{c.hidden}, entries(d.path()));
        if (c.back) {
            EXPECT_EQ(0u, GetFileAttributesA((d / c.back).c_str()) & FILE_ATTRIBUTE_HIDDEN) << "shown again";
        }
    }
}

TEST_F(Take, ANameGivenBackReplacesNothing) {
    const TakenTaker self = take_self();
    ASSERT_TRUE(dir.write("FDXIT1.5", "made since") &&
                leave(dir, hidden({'w', self.machine, 0x7ffffffdu, 1}, "FDXIT1.5")));
    EXPECT_EQ(Names{"FDXIT1.5"}, scan(dir.path(), "FDXIT1.*"));
    EXPECT_EQ(Names{"FDXIT1.5"}, entries(dir.path()));
}

// An older version's names, predictable from the process id, made
// beforehand: they hold nothing up and stay as they are.
TEST_F(Take, HiddenNamesMadeBeforehandDontHoldATakeUp) {
    const TakenTaker self = take_self();
    Names made;
    for (int i = 1; i <= 3; ++i)
        made.insert(".tarvik-taken-w" + std::to_string(self.process) + "-" + std::to_string(i));
    for (const auto& n : made) ASSERT_TRUE(dir.write(n, "someone's"));
    ASSERT_TRUE(dir.write("FDXIT1.5"));
    DosFindData f;
    ASSERT_EQ(0, dos_find_first((dir / "FDXIT1.*").c_str(), &f));
    dos_find_close(&f);
    dos_error_number = 77;
    EXPECT_EQ(0, dos_delete_found(&f.found));
    EXPECT_EQ(77, dos_error_number);
    EXPECT_EQ(made, entries(dir.path()));
}

TEST_F(Take, TheCheckSeesEachLeftoverAndTheRightToAddAnEntry) {
    const TakenTaker self = take_self();
    ASSERT_TRUE(leave(dir, hidden({'w', self.machine, 0x7ffffffdu, 1}, "FDXIT1.5")) &&
                leave(dir, hidden({'w', self.machine ^ 1u, 8, 1}, "DONE.FLG")));
    DosLeftover found[4];
    ASSERT_EQ(2, dos_leftovers((dir.path() + "\\").c_str(), found, 4));
    std::set<std::pair<std::string, int>> seen;
    for (int i = 0; i < 2; ++i) seen.insert({found[i].taken.original, found[i].state});
    EXPECT_EQ((std::set<std::pair<std::string, int>>{{"FDXIT1.5", DOS_LEFTOVER_GIVEN_BACK},
                                                     {"DONE.FLG", DOS_LEFTOVER_ELSEWHERE}}),
              seen);
    EXPECT_EQ(2u, entries(dir.path()).size());
    EXPECT_EQ(DOS_TAKE_ONE_TAKER, dos_take_rights((dir.path() + "\\").c_str()));
    EXPECT_EQ(DOS_TAKE_UNKNOWN, dos_take_rights((dir / "none\\").c_str()));
}

}  // namespace
