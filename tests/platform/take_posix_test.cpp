// The take of a found entry and the give-back of a take cut short, on the
// host file system: a scan that lists a directory gives back this machine's
// leftovers whose taker is gone, and nothing else.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

// Every entry of the directory, hidden ones too.
Names entries(const std::string& dir) {
    Names names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// A process id that no process has now: a child's, once it has ended.
uint32_t ended_process() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<uint32_t>(child);
}

class Take : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    scratch::Dir dir;
};

TEST_F(Take, AScanGivesBackThisMachinesLeftoversWhoseTakerIsGone) {
    const TakenTaker self = take_self();
    const TakenTaker gone{self.kind, self.machine, ended_process(), 0x5eedu};
    const TakenTaker reused{self.kind, self.machine, self.process, self.start ^ 1u};  // this id, another start
    const TakenTaker elsewhere{self.kind, self.machine ^ 1u, gone.process, gone.start};
    const TakenTaker other_kind{self.kind == 'p' ? 'w' : 'p', self.machine, gone.process, gone.start};
    using Make = bool (*)(const scratch::Dir&, const std::string& hidden);
    const Make file = [](const scratch::Dir& d, const std::string& h) { return d.write(h, "taken"); };
    const struct {
        const char* why;
        std::string hidden;
        Make make;
        Names after;  // the directory's entries after two scans
    } cases[] = {
        {"its taker gone", hidden(gone, "FDXIT1.5"), file, {"FDXIT1.5"}},
        {"its process id now another process's", hidden(reused, "FDXIT1.6"), file, {"FDXIT1.6"}},
        {"a link",
         hidden(gone, "FDXIT1.7"),
         [](const scratch::Dir& d, const std::string& h) {
             return d.write("target", "kept") && symlink("target", (d / h).c_str()) == 0;
         },
         {"FDXIT1.7", "target"}},
        {"its taker still runs", hidden(self, "FDXIT1.5"), file, {hidden(self, "FDXIT1.5")}},
        {"another machine's", hidden(elsewhere, "FDXIT1.5"), file, {hidden(elsewhere, "FDXIT1.5")}},
        {"the other kind's", hidden(other_kind, "FDXIT1.5"), file, {hidden(other_kind, "FDXIT1.5")}},
        {"a directory",
         hidden(gone, "FDXIT1.5"),
         [](const scratch::Dir& d, const std::string& h) { return d.mkdir(h); },
         {hidden(gone, "FDXIT1.5")}},
        {"an older format",
         ".tarvik-taken-p" + std::to_string(gone.process) + "-1",
         file,
         {".tarvik-taken-p" + std::to_string(gone.process) + "-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        scratch::Dir d;
        ASSERT_FALSE(c.hidden.empty());
        ASSERT_TRUE(d.ok() && c.make(d, c.hidden));
        const Names first = scan(d.path(), "FDXIT1.*");
        const Names second = scan(d.path(), "FDXIT1.*");
        EXPECT_EQ(entries(d.path()), c.after);
        // Given back, it is found under its name by the listing that gave it
        // back or by the next; a hidden name is never found.
        Names seen = first;
        seen.insert(second.begin(), second.end());
        TakenName carried;
        const bool back = !c.after.count(c.hidden);
        ASSERT_TRUE(!back || taken_name_parse(c.hidden.c_str(), &carried));
        const Names given_back = back ? Names{carried.original} : Names{};
        EXPECT_EQ(seen, given_back);
        EXPECT_EQ(second, given_back);
    }
}

TEST_F(Take, ANameGivenBackReplacesNothing) {
    const TakenTaker self = take_self();
    const TakenTaker gone{self.kind, self.machine, ended_process(), 1};
    ASSERT_TRUE(dir.write("FDXIT1.5", "made since") && dir.write(hidden(gone, "FDXIT1.5"), "taken"));
    EXPECT_EQ(scan(dir.path(), "FDXIT1.*"), Names{"FDXIT1.5"});
    EXPECT_EQ(entries(dir.path()), Names{"FDXIT1.5"});
    EXPECT_EQ(scratch::read_file(dir / "FDXIT1.5"), "made since");
}

// A hidden name is data: one made by hand gives nothing back, leads nowhere
// outside its directory and is never reported.
TEST_F(Take, HostileHiddenNamesAreLeftAsTheyAre) {
    const TakenTaker self = take_self();
    const TakenTaker gone{self.kind, self.machine, ended_process(), 1};
    const std::string head = hidden(gone, "X").substr(0, TAKEN_OVERHEAD);
    ASSERT_TRUE(dir.mkdir("in") && dir.write("victim", "keep me"));
    const std::string in = dir / "in";
    const std::vector<std::string> names = {
        head + "..",       head + ".profile",        head + "a\\..\\..\\victim", head + "C:victim",
        head + "x\x1b[2J", head + "FDXIT1.5\nEvent", head + "FDXIT1.5:s",        head};
    for (const auto& n : names) ASSERT_TRUE(dir.write("in/" + n, "taken")) << n;
    const Names before = entries(in);
    EXPECT_EQ(scan(in, "*"), Names{});
    EXPECT_EQ(scan(in, "*.*"), Names{});
    EXPECT_EQ(entries(in), before);
    EXPECT_EQ(entries(dir.path()), (Names{"in", "victim"}));
    EXPECT_EQ(scratch::read_file(dir / "victim"), "keep me");
}

// Several instances find one leftover at once: one gives it back, none
// loses it, and it is there once.
TEST_F(Take, OfSeveralThatGiveBackAtOnceOneDoes) {
    const TakenTaker self = take_self();
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        scratch::Dir d;
        ASSERT_TRUE(d.ok());
        const TakenTaker gone{self.kind, self.machine, ended_process(), 1};
        ASSERT_TRUE(d.write(hidden(gone, "FDXIT1.5"), "taken"));
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < 8; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                char byte;
                close(go[1]);
                const bool started = read(go[0], &byte, 1) == 0;  // all at once, when the pipe closes
                scan(d.path(), "FDXIT1.*");
                _exit(started ? 0 : 1);
            }
            children.push_back(child);
        }
        close(go[0]);
        close(go[1]);
        for (const pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(entries(d.path()), Names{"FDXIT1.5"});
        EXPECT_EQ(scratch::read_file(d / "FDXIT1.5"), "taken");
    }
}

// The take renames to a name nobody can make beforehand: hidden names made
// in the directory, an older version's predictable ones among them, never
// hold it up, and nothing of them is reported.
TEST_F(Take, HiddenNamesMadeBeforehandDontHoldATakeUp) {
    const TakenTaker self = take_self();
    std::vector<std::string> made;
    for (int i = 1; i <= 3; ++i)
        made.push_back(".tarvik-taken-p" + std::to_string(self.process) + "-" + std::to_string(i));
    for (uint64_t nonce = 0; nonce < 16; ++nonce) made.push_back(hidden({'p', 0, self.process, 0}, "FDXIT1.5", nonce));
    for (const auto& n : made) ASSERT_TRUE(dir.write(n, "someone's"));
    ASSERT_TRUE(dir.write("FDXIT1.5"));
    DosFindData f;
    ASSERT_EQ(dos_find_first((dir / "FDXIT1.*").c_str(), &f), 0);
    dos_find_close(&f);
    dos_error_number = 77;
    EXPECT_EQ(dos_delete_found(&f.found), 0);
    EXPECT_EQ(dos_error_number, 77);
    EXPECT_EQ(entries(dir.path()), Names(made.begin(), made.end()));
}

TEST_F(Take, TheCheckSeesEachLeftoverAsTheScanDecidesIt) {
    const TakenTaker self = take_self();
    const TakenTaker gone{self.kind, self.machine, ended_process(), 1};
    const TakenTaker elsewhere{self.kind, self.machine ^ 1u, 1, 1};
    const struct {
        std::string name;
        int state;
        const char* original;
    } cases[] = {
        {hidden(gone, "FDXIT1.5"), DOS_LEFTOVER_GIVEN_BACK, "FDXIT1.5"},
        {hidden(self, "DONE.FLG"), DOS_LEFTOVER_TAKING, "DONE.FLG"},
        {hidden(elsewhere, "A.SEM"), DOS_LEFTOVER_ELSEWHERE, "A.SEM"},
        {".tarvik-taken-p1-1", DOS_LEFTOVER_NO_NAME, nullptr},
    };
    for (const auto& c : cases) ASSERT_TRUE(dir.write(c.name, "x")) << c.name;
    ASSERT_TRUE(dir.write("FDXIT1.6") && dir.mkdir(hidden(gone, "IN")));
    const struct timeval stamp[2] = {{1750334400, 0}, {1750334400, 0}};  // 2025-06-19 12:00:00 UTC
    ASSERT_EQ(utimes((dir / cases[0].name).c_str(), stamp), 0);
    DosLeftover found[8];
    ASSERT_EQ(dos_leftovers((dir.path() + "/").c_str(), found, 8), 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DosLeftover* o = nullptr;
        for (const auto& f : found)
            if (c.name == f.name) o = &f;
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->state, c.state);
        if (c.original) {
            EXPECT_STREQ(o->taken.original, c.original);
        }
        EXPECT_NE(o->time, 0u);
    }
    EXPECT_EQ(dos_leftovers((dir.path() + "/").c_str(), found, 1), 4);  // counted beyond the room
    EXPECT_EQ(dos_leftovers((dir / "none/").c_str(), found, 8), -1);
    // Only listed: everything is where it was.
    EXPECT_EQ(entries(dir.path()).size(), 6u);
}

TEST_F(Take, TheKernelsAccessCheckTellsWhetherTakesArePossible) {
    EXPECT_EQ(dos_take_rights((dir.path() + "/").c_str()), DOS_TAKE_ONE_TAKER);
    EXPECT_EQ(dos_take_rights((dir / "none/").c_str()), DOS_TAKE_UNKNOWN);
    // A directory that may not be written: the proc file system's own, for
    // root too.
    EXPECT_EQ(dos_take_rights("/proc/self/"), DOS_TAKE_NEITHER);
}

}  // namespace
