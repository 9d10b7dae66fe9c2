/*
 * Checks how host errno values become DOS error codes, and how those become the number and text
 * that a report shows. The first two tests pass no path, so the errno alone decides. The last one
 * needs real files, because the code for ENOENT depends on which part of the path exists.
 */
#include "platform/posix/fs/dos_errno.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "console/errors.h"
#include "platform/common/dos_error.h"
#include "support/scratch_dir.h"

namespace {

TEST(DosErrnoTest, HostErrorsBecomeDosCodesAndTheirTexts) {
    // The DOS code, and the error number that handle operations show.
    const struct {
        int err;
        int code;
        // Several codes share one number: 32, 33 and 5 all give 5, and both 31 and 39 give 255.
        int number;
    } cases[] = {
        {0, 0, 0},       {EACCES, 5, 5},       {EPERM, 5, 5},     {EROFS, 5, 5},
        {EISDIR, 5, 5},  {EMFILE, 4, 4},       {ENFILE, 4, 4},    {EBADF, 6, 6},
        {ENOMEM, 8, 8},  {EEXIST, 80, 80},     {ENOSPC, 39, 255}, {EDQUOT, 39, 255},
        {EAGAIN, 33, 5}, {EWOULDBLOCK, 33, 5}, {ETXTBSY, 32, 5},  {ENAMETOOLONG, 3, 2},
        {ELOOP, 3, 2},   {EINVAL, 87, 22},     {ENOSYS, 1, 22},   {EIO, 31, 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.code, posix_dos_code(c.err, nullptr)) << "errno " << c.err;
        EXPECT_EQ(c.number, dos_error_translate(posix_dos_code(c.err, nullptr))) << "errno " << c.err;
    }
}

// A failed handle operation, whichever it is, leaves the number whose text
// the reports show: the host failures with a text of their own keep it.
TEST(DosErrnoTest, EachHostFailureShowsOneText) {
    // The DOS code alone does not fix the text: EIO and ESTALE both leave code 31, yet one reads
    // "I/O error" and the other "Error 255".
    const struct {
        int err;
        int code;
        const char* text;
    } cases[] = {
        {EIO, 31, "I/O error"},
        {ENOSPC, 39, "Disk full"},
        {EDQUOT, 39, "Disk full"},
        {EFBIG, 39, "Disk full"},
        {ENOLCK, 1, "Locks not available"},
        {EACCES, 5, "Access denied"},
        {EMFILE, 4, "Too many open files"},
        {EAGAIN, 33, "Access denied"},
        {ESTALE, 31, "Error 255"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that values left by the case before can't satisfy the checks.
        dos_error_number = 0;
        dos_error_code = 0;
        EXPECT_EQ(-1, posix_fail(c.err, nullptr)) << "errno " << c.err;
        EXPECT_EQ(c.code, dos_error_code) << "errno " << c.err;
        EXPECT_STREQ(c.text, err_text(dos_error_number)) << "errno " << c.err;
    }
}

TEST(DosErrnoTest, MissingFileOrMissingDirectory) {
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok() && dir.write("file"));
    // Code 2 means that the parent directory is there, 3 that it is not or is no directory. A
    // trailing slash does not make "missing/" its own parent, so that stays 2.
    const struct {
        int err;
        std::string path;
        int code;
    } cases[] = {
        {ENOENT, dir / "missing", 2},
        {ENOENT, dir / "missing/", 2},
        {ENOENT, dir / "nodir/missing", 3},
        {ENOTDIR, dir / "file/missing", 3},
        {ENOENT, "/missing", 2},
        {ENOENT, "missing-in-the-current-directory", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(c.code, posix_dos_code(c.err, c.path.c_str())) << c.path;
    EXPECT_EQ(2, posix_dos_code(ENOENT, nullptr));
}

}  // namespace
