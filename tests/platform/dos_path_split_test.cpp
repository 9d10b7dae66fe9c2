/*
 * Checks the split of a DOS path into drive, directory and name, given as offsets and lengths into
 * the string. The parts adjoin: the directory starts where the drive ends, and the name starts
 * where the directory ends and runs to the end of the path. Lengths over the limits are reported
 * in flags, and the split itself stays complete.
 */
#include "platform/common/dos_path_split.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DosPathSplit, DriveDirectoryAndName) {
    // The characters '@', '[', '`' and '{' are the ASCII neighbours of the two letter ranges, so a
    // range check that is off by one fails here.
    const struct {
        std::string path;
        // The directory is a length that includes its last separator, the name an offset from the
        // start of the path. "C:\FD\X.SEM" has a drive of 2, the directory "\FD\" of 4, and so a
        // name at 6.
        size_t drive, directory, name, name_length;
    } cases[] = {
        {"", 0, 0, 0, 0},
        {"X.SEM", 0, 0, 0, 5},
        {"C:", 2, 0, 2, 0},
        {"C:X.SEM", 2, 0, 2, 5},
        {"c:x.sem", 2, 0, 2, 5},
        {"C:\\", 2, 1, 3, 0},
        {"C:\\FD\\X.SEM", 2, 4, 6, 5},
        {"z:/fd/x.sem", 2, 4, 6, 5},
        {"C:\\FD/SEM\\X", 2, 8, 10, 1},
        {"\\FLAGS\\", 0, 7, 7, 0},
        {"/srv/fd/", 0, 8, 8, 0},
        {"FLAGS\\*.SEM", 0, 6, 6, 5},
        {"\\\\", 0, 2, 2, 0},
        {"C:\\FD\\\\X", 2, 5, 7, 1},
        // A drive is a letter and ':' at the start, nothing else.
        {"AB:C", 0, 0, 0, 4},
        {":X", 0, 0, 0, 2},
        {"1:X", 0, 0, 0, 3},
        {"@:X", 0, 0, 0, 3},
        {"[:X", 0, 0, 0, 3},
        {"`:X", 0, 0, 0, 3},
        {"{:X", 0, 0, 0, 3},
        {"\xc3:X", 0, 0, 0, 3},
        {"A\\B:C\\D", 0, 6, 6, 1},
        {"C::X", 2, 0, 2, 2},
        {"C", 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        const DosPathParts p = dos_path_split(c.path.c_str());
        EXPECT_EQ(p.drive_length, c.drive) << c.path;
        // The drive column serves twice, since the directory begins right after the drive, even
        // when its length is 0.
        EXPECT_EQ(p.directory_offset, c.drive) << c.path;
        EXPECT_EQ(p.directory_length, c.directory) << c.path;
        EXPECT_EQ(p.name_offset, c.name) << c.path;
        EXPECT_EQ(p.name_length, c.name_length) << c.path;
        EXPECT_EQ(p.length, c.path.size()) << c.path;
        EXPECT_EQ(dos_path_has_drive(c.path.c_str()), c.drive == 2) << c.path;
    }
}

TEST(DosPathSplit, LimitsOfTheWorkSpace) {
    const std::string dir63(63, 'D');
    const struct {
        std::string path;
        // The name flag judges the whole path, drive included: "C:\" and 76 letters make 79 and
        // fit, 77 letters make 80 and don't. The directory flag allows 65 characters, separators
        // included.
        bool name_fits, directory_fits;
        size_t directory;
    } cases[] = {
        {std::string(79, 'A'), true, true, 0},
        {std::string(80, 'A'), false, true, 0},
        {"C:\\" + std::string(76, 'A'), true, true, 1},
        {"C:\\" + std::string(77, 'A'), false, true, 1},
        // 65 with the trailing separator; the drive doesn't count.
        {"C:\\" + dir63 + "\\X", true, true, 65},
        {"C:\\" + dir63 + "D\\X", true, false, 66},
        {"\\" + dir63 + "\\", true, true, 65},
        {"\\" + dir63 + "D\\", true, false, 66},
        {std::string(64, 'E') + "/X", true, true, 65},
        {std::string(65, 'E') + "/X", true, false, 66},
        // Too long on both counts, and split all the same.
        {"C:\\" + std::string(100, 'D') + "\\X.SEM", false, false, 102},
    };
    for (const auto& c : cases) {
        const DosPathParts p = dos_path_split(c.path.c_str());
        EXPECT_EQ(p.name_fits, c.name_fits) << c.path;
        EXPECT_EQ(p.directory_fits, c.directory_fits) << c.path;
        EXPECT_EQ(p.directory_length, c.directory) << c.path;
        // Holds for the paths that are too long as well: nothing is cut off.
        EXPECT_EQ(p.name_offset + p.name_length, c.path.size()) << c.path;
    }
}

// A colon is no separator, so in "A\B:C\D" it stays inside the directory "A\B:C\".
TEST(DosPathSplit, Separators) {
    EXPECT_TRUE(dos_path_is_separator('\\'));
    EXPECT_TRUE(dos_path_is_separator('/'));
    EXPECT_FALSE(dos_path_is_separator(':'));
    EXPECT_FALSE(dos_path_is_separator('|'));
    EXPECT_FALSE(dos_path_is_separator('\0'));
}

// Only the characters counted are looked at: a directory cut short of its
// separator does not end in one.
TEST(DosPathSplit, EndsInSeparator) {
    const struct {
        const char* path;
        // With a length of 0 there is no last character to look at, so the answer is false even if
        // the string holds a separator.
        size_t length;
        bool ends;
    } cases[] = {
        {"C:\\FD\\", 6, true}, {"C:/FD/", 6, true}, {"C:\\FD", 5, false}, {"C:\\FD\\", 5, false},
        {"\\", 1, true},       {"", 0, false},      {"\\", 0, false},     {"C:", 2, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dos_path_ends_in_separator(c.path, c.length), c.ends) << c.path << " " << c.length;
}

}  // namespace
