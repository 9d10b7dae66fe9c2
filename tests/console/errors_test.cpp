/*
 * Pins the texts for error numbers, the translation of DOS codes into those numbers, and the exact
 * bytes each report sends out. The report tests that need an error set the global dos_error_number
 * first, then call the reporter and compare what the fake host captured in all_bytes. Expected
 * line ends read CR CR LF because a report ends in CR LF and the console puts another CR before
 * each line feed.
 */
#include "console/errors.h"

#include <gtest/gtest.h>

#include "fakes/fake_host.h"
#include "platform/common/dos_error.h"

namespace {

class ErrorsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        // The number is a global that outlives a test, so it is cleared here to keep one test's
        // error out of the next.
        dos_error_number = 0;
    }
};

// A number without a text of its own, zero and negatives included, falls back to "Error" and the
// number.
TEST_F(ErrorsTest, ErrorTexts) {
    const struct {
        int number;
        const char* text;
    } cases[] = {
        {22, "Invalid function number"},
        {2, "No such file or directory"},
        {4, "Too many open files"},
        {5, "Access denied"},
        {6, "Bad file number"},
        {8, "Not enough memory"},
        {80, "File already exists"},
        {1001, "Can't execute"},
        {3, "Error 3"},
        {0, "Error 0"},
        {-1, "Error -1"},
        {255, "Error 255"},
        {232, "Error 232"},
    };
    for (const auto& c : cases) EXPECT_STREQ(err_text(c.number), c.text) << c.number;
}

// Many codes share one number: 3, 18 and 53 all give 2. The result is what err_text takes; an
// untranslated 3 would read "Error 3".
TEST_F(ErrorsTest, DosCodesTranslateToErrorNumbers) {
    const struct {
        int code;
        int number;
    } cases[] = {
        {0, 0},    {1, 22},  {13, 22}, {60, 22}, {71, 22},  {87, 22},  {89, 22},  {200, 22}, {2, 2},
        {3, 2},    {18, 2},  {53, 2},  {63, 2},  {64, 2},   {67, 2},   {4, 4},    {5, 5},    {12, 5},
        {16, 5},   {32, 5},  {33, 5},  {65, 5},  {6, 6},    {7, 8},    {8, 8},    {9, 8},    {10, 232},
        {11, 233}, {52, 80}, {80, 80}, {85, 80}, {14, 255}, {39, 255}, {88, 255}, {31, 255},
    };
    for (const auto& c : cases) EXPECT_EQ(dos_error_translate(c.code), c.number) << c.code;
}

TEST_F(ErrorsTest, FileReportEndsWithTheLineEnd) {
    dos_error_number = 2;
    err_file("C:\\FD\\EVENT.FD");
    EXPECT_EQ(fake::host.all_bytes, "C:\\FD\\EVENT.FD : No such file or directory\r\r\n");
}

TEST_F(ErrorsTest, CodedReportsAppendTheErrorText) {
    dos_error_number = 5;
    err_code(ERR_DELETE, "C:\\SEM\\FDXIT1.5");
    EXPECT_EQ(fake::host.all_bytes, "Unable to delete 'C:\\SEM\\FDXIT1.5' : Access denied\r\r\n");

    fake::reset();
    dos_error_number = 3;
    err_code(ERR_DELETE, "B");
    EXPECT_EQ(fake::host.all_bytes, "Unable to delete 'B' : Error 3\r\r\n");
}

// A drive letter as written names its drive in either case; a text too
// long for the buffer keeps its start.
TEST_F(ErrorsTest, DriveThatNamesNoDirectory) {
    const struct {
        const char* path;
        const char* lacking;
        unsigned size;
        const char* text;
    } cases[] = {
        {"E:\\SEM\\", "TARVIK_DRIVE_E", 64, "drive E: has no TARVIK_DRIVE_E"},
        {"d:SETUP.FD", "TARVIK_DRIVE_D", 64, "drive D: has no TARVIK_DRIVE_D"},
        {"E:\\", "TARVIK_DRIVE_E", 12, "drive E: ha"},
    };
    // The size passed is the case's, not that of the array, so it must stay within 64. With 12,
    // eleven characters and the terminator fit: "drive E: ha".
    for (const auto& c : cases) {
        char out[64];
        EXPECT_STREQ(err_drive_lacks(c.path, c.lacking, out, c.size), c.text) << c.path;
    }
}

// err_printf adds no line end, so the caller's format must carry it.
TEST_F(ErrorsTest, PrintfReportCarriesItsOwnLineEnd) {
    err_printf("%s : Fingerprint missing or invalid\r\n", "SETUP.FD");
    EXPECT_EQ(fake::host.all_bytes, "SETUP.FD : Fingerprint missing or invalid\r\r\n");
    fake::reset();
    err_printf("%s", "no end");
    EXPECT_EQ(fake::host.all_bytes, "no end");
}

// The 300-character name fills all 255 places, so the error text is lost, yet the line end still
// follows.
TEST_F(ErrorsTest, LongReportIsCutKeepingItsStart) {
    const std::string name(300, 'n');
    dos_error_number = 2;
    err_file(name.c_str());
    EXPECT_EQ(fake::host.all_bytes, std::string(255, 'n') + "\r\r\n");
}

// Names in reports come from the disk or the environment: their control
// bytes are shown as '?', the message's own text and line end stay.
TEST_F(ErrorsTest, NamesInReportsAreShownPlain) {
    dos_error_number = 5;
    err_code(ERR_DELETE, "C:\\SEM\\\x1b[2JFDXIT1.5\nEvent 3, exiting with errorlevel 99");
    EXPECT_EQ(fake::host.all_bytes,
              "Unable to delete 'C:\\SEM\\?[2JFDXIT1.5?Event 3, exiting with errorlevel 99' : Access denied\r\r\n");

    // This clears the captured output but leaves dos_error_number at 5, which the next report
    // relies on.
    fake::reset();
    // The literal is split because a hex escape takes every hex digit after it, and "b" is one.
    err_code(ERR_DELETE,
             "a\x07"
             "b\x7f");
    EXPECT_EQ(fake::host.all_bytes, "Unable to delete 'a?b?' : Access denied\r\r\n");

    fake::reset();
    dos_error_number = 2;
    err_file("/srv/fd/\x1b]0;x\x07gr\xc3\xbcn.FD");
    EXPECT_EQ(fake::host.all_bytes, "/srv/fd/?]0;x?gr\xc3\xbcn.FD : No such file or directory\r\r\n");
}

}  // namespace
