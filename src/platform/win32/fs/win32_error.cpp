/*
 * Turns Windows error numbers into DOS codes and leaves failures for the reports. A failure goes
 * through two lookups: first the host number of a full disk or failing device, then, where that
 * gives 0, the DOS code. Either result ends in the one function that records it.
 */
#include "platform/win32/fs/win32_error.h"

#include <windows.h>

#include "platform/common/dos_error.h"

namespace {

enum {
    DOSERR_SEEK = 25,
    DOSERR_INVALID_PARAMETER = 87,
    DOS_LAST_CODE = 88,
};

}  // namespace

int win32_dos_code(unsigned long err) {
    switch (err) {
    case ERROR_OUTOFMEMORY: return DOSERR_NO_MEMORY;  // 14 is reserved on DOS
    case ERROR_DISK_FULL: return DOSERR_DISK_FULL;
    case ERROR_ALREADY_EXISTS: return DOSERR_FILE_EXISTS;
    case ERROR_NOT_LOCKED:  // unlocking a range that is not locked
        return DOSERR_LOCK_VIOLATION;
    case ERROR_INVALID_NAME:  // a name no file can have: none has it
        return DOSERR_FILE_NOT_FOUND;
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_CANT_RESOLVE_FILENAME:  // a loop of links
        return DOSERR_PATH_NOT_FOUND;
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_DELETE_PENDING:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_USER_MAPPED_FILE: return DOSERR_ACCESS_DENIED;
    case ERROR_NEGATIVE_SEEK: return DOSERR_INVALID_PARAMETER;
    case ERROR_SEEK_ON_DEVICE: return DOSERR_SEEK;
    case ERROR_CALL_NOT_IMPLEMENTED: return DOSERR_INVALID_FUNCTION;
    default: break;
    }
    // Of the cases above only 14 lies in this range, so the switch has to come first. Codes such
    // as 5 and 32 pass unchanged, 0 included, while an unlisted 1450 becomes the general failure.
    if (err <= DOS_LAST_CODE) return static_cast<int>(err);
    return DOSERR_GENERAL_FAILURE;  // a device or service failed in a way DOS had no word for
}

int win32_last_dos_code() { return win32_dos_code(GetLastError()); }

int win32_host_error_number(unsigned long err) {
    switch (err) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return DOS_ERRNO_DISK_FULL;
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE: return DOS_ERRNO_IO_ERROR;
    default: return 0;
    }
}

int win32_fail_code(int code) {
    if (code == DOS_ERRNO_IO_ERROR) return dos_error_fail_as(DOSERR_GENERAL_FAILURE, code);
    if (code == DOS_ERRNO_DISK_FULL) return dos_error_fail_as(DOSERR_DISK_FULL, code);
    return dos_error_fail(code);
}

int win32_fail(unsigned long err) {
    const int number = win32_host_error_number(err);
    // The host number wins: a CRC error, 23, would pass as DOS code 23, but is recorded as the
    // general failure with the I/O number beside it.
    return win32_fail_code(number ? number : win32_dos_code(err));
}
