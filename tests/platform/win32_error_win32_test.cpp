// Windows failures as the reports show them: a full disk and a failing
// device keep their own texts on every operation, as on Linux.
#include "platform/win32/fs/win32_error.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "console/errors.h"
#include "platform/common/dos_error.h"

namespace {

TEST(Win32ErrorTest, EachHostFailureShowsOneText) {
    const struct {
        unsigned long err;
        int code;
        const char* text;
    } cases[] = {
        {ERROR_DISK_FULL, 39, "Disk full"},
        {ERROR_HANDLE_DISK_FULL, 39, "Disk full"},
        {ERROR_IO_DEVICE, 31, "I/O error"},
        {ERROR_CRC, 31, "I/O error"},
        {ERROR_READ_FAULT, 31, "I/O error"},
        {ERROR_WRITE_FAULT, 31, "I/O error"},
        {ERROR_GEN_FAILURE, 31, "I/O error"},
        {ERROR_ACCESS_DENIED, 5, "Access denied"},
        {ERROR_SHARING_VIOLATION, 32, "Access denied"},
        {ERROR_FILE_NOT_FOUND, 2, "No such file or directory"},
    };
    for (const auto& c : cases) {
        dos_error_number = 0;
        dos_error_code = 0;
        EXPECT_EQ(-1, win32_fail(c.err)) << c.err;
        EXPECT_EQ(c.code, dos_error_code) << c.err;
        EXPECT_STREQ(c.text, err_text(dos_error_number)) << c.err;
    }
}

}  // namespace
