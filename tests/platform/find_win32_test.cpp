// Directory search and deletion on Windows: names matched by the DOS rules
// (never by Windows' short aliases), ordinary files only, DOS time stamps in
// local time, and deletion of exactly the entry found.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/common/dos_error.h"
#include "platform/common/dos_find.h"
#include "platform/dos_file.h"
#include "support/local_time.h"
#include "support/scratch_dir.h"
#include "win32_test.h"

namespace {

// Gathers the names into a set, so the order of the directory does not matter. The close after the
// last name comes on a search already ended, which it must bear.
std::set<std::string> names_found(const std::string& pattern) {
    std::set<std::string> names;
    DosFindData f;
    for (int r = dos_find_first(pattern.c_str(), &f); r == 0; r = dos_find_next(&f)) names.insert(f.name);
    dos_find_close(&f);
    return names;
}

class Find : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    scratch::Dir dir;
};

TEST_F(Find, OrdinaryFilesOnlyReadOnlyIncluded) {
    for (const char* name : {"plain.sem", "readonly.sem", "hidden.sem", "system.sem"}) ASSERT_TRUE(dir.write(name));
    ASSERT_TRUE(dir.mkdir("subdir.sem"));
    ASSERT_TRUE(SetFileAttributesA((dir / "readonly.sem").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA((dir / "hidden.sem").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesA((dir / "system.sem").c_str(), FILE_ATTRIBUTE_SYSTEM));
    // All five names match the pattern; the hidden file, the system file and the directory are
    // left out for their attributes alone.
    EXPECT_EQ((std::set<std::string>{"PLAIN.SEM", "READONLY.SEM"}), names_found(dir / "*.SEM"));
    // Named without wildcards, too.
    EXPECT_EQ(std::set<std::string>{}, names_found(dir / "hidden.sem"));
    EXPECT_EQ(std::set<std::string>{}, names_found(dir / "subdir.sem"));
    EXPECT_EQ(std::set<std::string>{"READONLY.SEM"}, names_found(dir / "readonly.sem"));
}

TEST_F(Find, DosRulesInAnyLetterCaseWithLongNamesAsSpelled) {
    for (const char* name : {"FdXit1.5", "fdxit1", "FDXIT10.5", "Mail Done.Flag", "abcdefgh.sem"})
        ASSERT_TRUE(dir.write(name));
    struct Case {
        const char* pattern;
        std::set<std::string> found;
    };
    // FDXIT1.* must not reach FDXIT10.5, and a ? in the extension also matches none at all, so
    // fdxit1.? finds FDXIT1. A pattern's name part is cut to eight characters: ABCDEFGHIJ.SEM
    // looks for ABCDEFGH.SEM.
    const Case cases[] = {
        {"FDXIT1.*", {"FDXIT1.5", "FDXIT1"}}, {"fdxit1.?", {"FDXIT1.5", "FDXIT1"}},
        {"*", {"FDXIT1", "Mail Done.Flag"}},  // the long name by the long-name rule
        {"ABCDEFGHIJ.SEM", {"ABCDEFGH.SEM"}}, {"mail*.flag", {"Mail Done.Flag"}},
        {"MAIL DONE.*", {"Mail Done.Flag"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(c.found, names_found(dir / c.pattern));
    }
}

TEST_F(Find, ShortAliasesAreNoNames) {
    ASSERT_TRUE(dir.write("Semaphore.Flag"));
    char alias[MAX_PATH];
    // Returns the length of the path written, or 0 on failure.
    const DWORD n = GetShortPathNameA((dir / "Semaphore.Flag").c_str(), alias, sizeof alias);
    ASSERT_GT(n, 0u);
    std::string short_name(alias);
    // Only the last part of the path is wanted, since the directories above may have aliases too.
    short_name = short_name.substr(short_name.find_last_of('\\') + 1);
    // Where the file has no alias, Windows hands back the long name itself, and there is nothing
    // to test.
    if (short_name == "Semaphore.Flag") GTEST_SKIP() << "this volume keeps no short names";
    SCOPED_TRACE(short_name);
    // Windows itself finds the file by its alias; the search does not.
    WIN32_FIND_DATAA entry;
    // Makes sure first that the alias works on this volume; otherwise the empty results below
    // would prove nothing.
    const HANDLE h = FindFirstFileA((dir / short_name).c_str(), &entry);
    if (h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "Windows finds no file by its short alias here";
    FindClose(h);
    EXPECT_EQ(std::set<std::string>{}, names_found(dir / short_name));
    // The alias up to its tilde, then wildcards: SEMAPH~1.FLA gives SEMAPH~*.*, which the long
    // name does not match.
    EXPECT_EQ(std::set<std::string>{}, names_found(dir / (short_name.substr(0, short_name.find('~') + 1) + "*.*")));
    EXPECT_EQ(std::set<std::string>{"Semaphore.Flag"}, names_found(dir / "semaphore.*"));
}

TEST_F(Find, TimeStampsAreLocalDosTimes) {
    ASSERT_TRUE(dir.write("DONE.FLG"));
    struct Case {
        SYSTEMTIME local;
        uint32_t expected;
    };
    // The third member is the day of the week, which SystemTimeToFileTime ignores. DOS keeps
    // seconds in steps of two, so 7 becomes 6 and 58 stays; a time before 1980 is raised to the
    // first one DOS can hold.
    const Case cases[] = {
        {{2025, 6, 4, 19, 14, 30, 7, 0}, at(2025, 6, 19, 14, 30, 6)},  // summer, an odd second
        {{2025, 1, 3, 2, 3, 4, 58, 0}, at(2025, 1, 2, 3, 4, 58)},      // winter
        {{1979, 12, 1, 31, 23, 0, 0, 0}, at(1980, 1, 1, 0, 0, 0)},     // before DOS's first day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        FILETIME local, utc;
        ASSERT_TRUE(SystemTimeToFileTime(&c.local, &local));
        // This call applies the offset in force now, whatever the date given, so the summer and
        // winter rows hold only if the search converts back by the same rule.
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
        // The handle is still open during the search below, so the time must be readable while
        // somebody else has the file.
        win32_test::OtherProgram file(dir / "DONE.FLG", FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(SetFileTime(file.handle(), nullptr, nullptr, &utc));
        DosFindData f;
        ASSERT_EQ(0, dos_find_first((dir / "DONE.FLG").c_str(), &f));
        EXPECT_EQ(c.expected, f.time);
        dos_find_close(&f);
    }
}

TEST_F(Find, DeletesExactlyTheEntryFound) {
    ASSERT_TRUE(dir.mkdir("sem"));
    ASSERT_TRUE(dir.write("sem\\Done.Flg", "1"));
    ASSERT_TRUE(SetFileAttributesA((dir / "sem\\Done.Flg").c_str(), FILE_ATTRIBUTE_READONLY));
    DosFindData f;
    // Directory and pattern are spelled in other letter cases than on the disk, and still lead to
    // the file.
    ASSERT_EQ(0, dos_find_first((dir / "SEM\\*.FLG").c_str(), &f));
    dos_find_close(&f);
    // The entry keeps the name as the disk spells it, not in the upper case that the search
    // reports for DOS names.
    EXPECT_STREQ("Done.Flg", f.found.name);
    // Read-only does not protect a semaphore: it goes.
    EXPECT_EQ(0, dos_delete_found(&f.found));
    EXPECT_FALSE(dir.exists("sem\\Done.Flg"));
    // Gone already: taken by somebody else.
    dos_error_number = 0;
    EXPECT_EQ(-1, dos_delete_found(&f.found));
    // DOS error 2 is file not found, which tells a caller that the semaphore was taken before it
    // came.
    EXPECT_EQ(2, dos_error_number);
}

TEST_F(Find, AFoundFileHeldOpenIsLeftAsItWas) {
    // (how another program holds it): a take needs the file alone, so that
    // of two takers only one can have it.
    const struct {
        const char* what;
        DWORD share;
    } cases[] = {
        {"denying deletion", FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"sharing everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    ASSERT_TRUE(dir.mkdir("sem"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because the case before ended by deleting it.
        ASSERT_TRUE(dir.write("sem\\DONE.FLG", "1"));
        ASSERT_TRUE(SetFileAttributesA((dir / "sem\\DONE.FLG").c_str(), FILE_ATTRIBUTE_READONLY));
        // Kept to compare after the refused deletion: a read-only file must still be read-only
        // then.
        const DWORD attributes = GetFileAttributesA((dir / "sem\\DONE.FLG").c_str());
        DosFindData f;
        ASSERT_EQ(0, dos_find_first((dir / "sem\\DONE.FLG").c_str(), &f));
        dos_find_close(&f);
        {
            // The inner block bounds the holder's life, so that the file is free again for the
            // second deletion.
            win32_test::OtherProgram holder(dir / "sem\\DONE.FLG", GENERIC_READ, c.share);
            ASSERT_TRUE(holder.ok());
            dos_error_number = 0;
            EXPECT_EQ(-1, dos_delete_found(&f.found));
            // DOS error 32 is a sharing violation. It is expected even where the holder shares
            // deletion, which Windows by itself would allow.
            EXPECT_EQ(32, dos_error_number);
        }
        EXPECT_EQ(attributes, GetFileAttributesA((dir / "sem\\DONE.FLG").c_str()));
        // Let go, it is taken, and nothing else is left in the directory.
        EXPECT_EQ(0, dos_delete_found(&f.found));
        WIN32_FIND_DATAA entry;
        const HANDLE search = FindFirstFileA((dir / "sem\\*").c_str(), &entry);
        ASSERT_NE(INVALID_HANDLE_VALUE, search);
        do {
            // Only the directory's own . and .. may remain; a file left under any other name fails
            // here.
            EXPECT_TRUE(entry.cFileName[0] == '.' && (!entry.cFileName[1] || !std::strcmp(entry.cFileName, "..")))
                << entry.cFileName;
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
}

TEST_F(Find, AnotherDirectoryInTheFoundOnesPlaceKeepsItsFile) {
    ASSERT_TRUE(dir.mkdir("sem"));
    ASSERT_TRUE(dir.write("sem\\DONE.FLG"));
    DosFindData f;
    ASSERT_EQ(0, dos_find_first((dir / "sem\\DONE.FLG").c_str(), &f));
    dos_find_close(&f);
    // The path stays the same but now leads to a new directory with a file of the same name. The
    // entry belongs to the old directory, so the deletion must report file not found and touch
    // neither file.
    ASSERT_TRUE(MoveFileA((dir / "sem").c_str(), (dir / "old").c_str()));
    ASSERT_TRUE(dir.mkdir("sem"));
    ASSERT_TRUE(dir.write("sem\\DONE.FLG"));
    dos_error_number = 0;
    EXPECT_EQ(-1, dos_delete_found(&f.found));
    EXPECT_EQ(2, dos_error_number);
    EXPECT_TRUE(dir.exists("sem\\DONE.FLG"));
    EXPECT_TRUE(dir.exists("old\\DONE.FLG"));
}

TEST_F(Find, AFoundFileReplacedByADirectoryStays) {
    ASSERT_TRUE(dir.write("a.sem"));
    DosFindData f;
    ASSERT_EQ(0, dos_find_first((dir / "*.SEM").c_str(), &f));
    dos_find_close(&f);
    ASSERT_TRUE(DeleteFileA((dir / "a.sem").c_str()));
    ASSERT_TRUE(dir.mkdir("a.sem"));
    dos_error_number = 0;
    EXPECT_EQ(-1, dos_delete_found(&f.found));
    // DOS error 5 is access denied: the name is there, but it is now a directory and must not be
    // removed.
    EXPECT_EQ(5, dos_error_number);
    EXPECT_TRUE(dir.exists("a.sem"));
}

}  // namespace
