// The error number: left by the last failing platform operation, read by the
// error reports. A successful operation leaves it unchanged.
#pragma once

extern int dos_error_number;

// DOS error codes the platform produces.
enum DosErrorCode {
    DOSERR_INVALID_FUNCTION = 1,
    DOSERR_FILE_NOT_FOUND = 2,
    DOSERR_PATH_NOT_FOUND = 3,
    DOSERR_TOO_MANY_OPEN = 4,
    DOSERR_ACCESS_DENIED = 5,
    DOSERR_INVALID_HANDLE = 6,
    DOSERR_NO_MEMORY = 8,
    DOSERR_INVALID_ACCESS = 12,
    DOSERR_NO_MORE_FILES = 18,
    DOSERR_WRITE_PROTECT = 19,
    DOSERR_GENERAL_FAILURE = 31,
    DOSERR_SHARING_VIOLATION = 32,
    DOSERR_LOCK_VIOLATION = 33,
    DOSERR_DISK_FULL = 39,
    DOSERR_FILE_EXISTS = 80,
};

// The DOS code to error number translation that handle and search
// operations apply to a failure.
int dos_error_translate(int dos_code);
