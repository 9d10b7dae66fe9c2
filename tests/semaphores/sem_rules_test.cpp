// The rules of a found semaphore: where a configured name is searched, and
// the names and paths that don't fit the work space, which count as no file.
#include "semaphores/sem_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "sem_fixture.h"

namespace {

TEST_F(SemWatchTest, PathSplit) {
    use_semaphore_dir("C:\\FD\\SEM\\");
    const std::string dir65 = "\\" + std::string(63, 'D') + "\\";  // 65 with both separators
    const std::string name79 = dir65 + std::string(79 - 65, 'N');
    const struct {
        std::string name;
        int result;
        std::string search, drive, directory;
    } cases[] = {
        {"DONE.FLG", 0, "C:\\FD\\SEM\\DONE.FLG", "", ""},
        {"C:\\FLAGS\\*.SEM", 0, "C:\\FLAGS\\*.SEM", "C:", "\\FLAGS\\"},
        {"d:*.sem", 0, "d:*.sem", "d:", ""},
        {"FLAGS/X.SEM", 0, "FLAGS/X.SEM", "", "FLAGS/"},
        {"\\X.SEM", 0, "\\X.SEM", "", "\\"},
        {"A:\\B/C\\D", 0, "A:\\B/C\\D", "A:", "\\B/C\\"},
        {"1:X", 0, "C:\\FD\\SEM\\1:X", "", ""},  // not a drive letter
        {name79, 0, name79, "", dir65},
        {name79 + "N", -1, "", "", ""},                         // longer than 79 characters
        {"\\" + std::string(64, 'D') + "\\X", -1, "", "", ""},  // directory part of 66
        {"", 0, "C:\\FD\\SEM\\", "", ""},
    };
    for (const auto& c : cases) {
        char search[SEM_PATH_SIZE], drive[SEM_DRIVE_SIZE], directory[SEM_DIRECTORY_SIZE];
        std::memset(search, 'x', sizeof search);
        EXPECT_EQ(sem_path(c.name.c_str(), search, drive, directory), c.result) << c.name;
        EXPECT_EQ(search, c.search) << c.name;
        EXPECT_EQ(drive, c.drive) << c.name;
        EXPECT_EQ(directory, c.directory) << c.name;
    }
    // A bare name that makes the search path longer than 127 characters.
    use_semaphore_dir("C:\\" + std::string(111, 'S') + "\\");
    char search[SEM_PATH_SIZE], drive[SEM_DRIVE_SIZE], directory[SEM_DIRECTORY_SIZE];
    EXPECT_EQ(sem_path("ABCDEFGH.SEM", search, drive, directory), 0);  // 127
    EXPECT_EQ(sem_path("ABCDEFGHI.SEM", search, drive, directory), -1);
    EXPECT_STREQ(search, "");
}

TEST_F(SemWatchTest, FilesWhosePathWouldNotFitAreNotSeen) {
    // A semaphore directory of 118 characters with its separator.
    std::string deep = dir.path();
    while (deep.size() < 117) {
        const size_t room = 117 - deep.size() - 1;  // for the name after its separator
        const size_t len = room <= 20 ? room : (room == 21 ? 19 : 20);
        deep += "/" + std::string(len, 'd');
        ASSERT_TRUE(std::filesystem::create_directory(deep)) << deep;
    }
    ASSERT_EQ(deep.size(), 117u);
    use_semaphore_dir(deep + "/");
    const std::string rel = deep.substr(dir.path().size() + 1) + "/";
    ExitEntry& e = add("*.SEM");
    e.errorlevel = 6;
    ASSERT_TRUE(file(rel + "ABCDEFGH.SEM") && file(rel + "fdxit1.12345"));  // 118 + 12 = 130
    EXPECT_FALSE(poll(kNoon));
    EXPECT_EQ(pending_exit.due, kNothing);
    EXPECT_EQ(out(), "");
    EXPECT_TRUE(exists(rel + "fdxit1.12345"));

    ASSERT_TRUE(file(rel + "A.SEM"));  // 123
    EXPECT_FALSE(poll(kNoon + 10));
    EXPECT_EQ(std::string(scheduled_semaphore.path), deep + "/A.SEM");
    ASSERT_TRUE(file(rel + "FDXIT1.5"));  // 126
    FakeExit ended{};
    ASSERT_TRUE(poll(kNoon + 20, &ended));
    EXPECT_EQ(ended.code, 5);
}

// A name without a drive or directory is in the semaphore directory; one
// with either is where it says, the current directory included.
TEST_F(SemWatchTest, BareNamesAreInTheSemaphoreDirectory) {
    use_semaphore_dir("C:\\FD\\SEM\\");
    const struct {
        const char *drive, *directory, *name;
        int result;
        const char* path;
    } cases[] = {
        {"", "", "DONE.FLG", 0, "C:\\FD\\SEM\\DONE.FLG"},
        {"", "", "", 0, "C:\\FD\\SEM\\"},
        {"D:", "", "X.SEM", 0, "D:X.SEM"},
        {"", "FLAGS/", "X.SEM", 0, "FLAGS/X.SEM"},
        {"Q:", "\\IN\\", "", 0, "Q:\\IN\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char out[SEM_PATH_SIZE];
        EXPECT_EQ(sem_in_directory(c.drive, c.directory, c.name, out, sizeof out), c.result);
        EXPECT_STREQ(out, c.path);
        char search[SEM_PATH_SIZE];
        sem_search_directory(c.drive, c.directory, search, sizeof search);
        char directory_only[SEM_PATH_SIZE];
        sem_in_directory(c.drive, c.directory, "", directory_only, sizeof directory_only);
        EXPECT_STREQ(search, directory_only) << "the directory searched is the one a found file is in";
    }
    // Too long for the output: empty, never a path cut short.
    use_semaphore_dir("C:\\" + std::string(100, 'S') + "\\");
    char out[SEM_PATH_SIZE];
    EXPECT_EQ(sem_in_directory("", "", std::string(30, 'N').c_str(), out, sizeof out), -1);
    EXPECT_STREQ(out, "");
    char pattern[SEM_PATH_SIZE];
    ASSERT_EQ(sem_exit_pattern(pattern), 0);
    EXPECT_EQ(std::string(pattern), std::string(semaphore_dir) + "FDXIT1.*");
}

// The condition as the scan and tarvik --check both test it.
TEST_F(SemWatchTest, IfNotExistConditionAsItStandsNow) {
    ASSERT_TRUE(file("BLOCK.FLG") && file("HERE.FLG", 0, &elsewhere));
    const std::string long_name = "\\" + std::string(64, 'D') + "\\X";  // a directory part of 66
    const struct {
        std::string ifnotexist;
        SemIfNotExist condition;
        std::string directory;  // searched
    } cases[] = {
        {"", SEM_IFNOT_NONE, ""},
        {"BLOCK.*", SEM_IFNOT_PRESENT, dir.path() + "/"},
        {"OTHER.FLG", SEM_IFNOT_ABSENT, dir.path() + "/"},
        {"HERE.FLG", SEM_IFNOT_ABSENT, dir.path() + "/"},  // in the current directory: not where it is searched
        {elsewhere.path() + "/HERE.FLG", SEM_IFNOT_PRESENT, elsewhere.path() + "/"},
        {long_name, SEM_IFNOT_UNSEARCHABLE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ifnotexist);
        ExitEntry& e = add("DONE.FLG");
        std::snprintf(e.ifnotexist, sizeof e.ifnotexist, "%s", c.ifnotexist.c_str());
        char directory[SEM_PATH_SIZE];
        std::memset(directory, 'x', sizeof directory);
        EXPECT_EQ(sem_ifnotexist(&e, directory), c.condition);
        EXPECT_EQ(directory, c.directory);
        EXPECT_EQ(sem_ifnotexist(&e, nullptr), c.condition);
    }
}

}  // namespace
