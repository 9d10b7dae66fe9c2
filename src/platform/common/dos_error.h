// The error number: left by the last failing platform operation, read by the
// error reports. A successful operation leaves it unchanged. It holds the C
// library's number (dos_error_translate) unless an operation says it leaves
// the DOS code itself. POSIX errno values and Windows codes above 88 become
// the DOS code of the same failure; Windows codes 1-88 are DOS's own. Each
// thread has its own: the worker's searches leave the program's alone.
#pragma once

extern thread_local int dos_error_number;
// The DOS code of the last failure of a handle operation, before it became
// the error number: it tells a conflict that passes (32, 33) from an access
// that is refused (5), which both show as "Access denied".
extern thread_local int dos_error_code;

// The DOS error codes the program names; others occur too (15, 17, 25 and 87
// on POSIX, any code up to 88 on Windows).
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

// A DOS code as the C library's error number, which handle and search
// operations store: 2 for 2, 3 and 18; 5 for 5, 12, 32 and 33; 22 for 1 and
// 87; 255 for most others (the reports then show "Error 255").
int dos_error_translate(int dos_code);

// Error numbers of host failures that DOS had no code for, each with a text
// of its own in the reports; the DOS code beside them is DOS's nearest.
enum DosHostErrorNumber {
    DOS_ERRNO_NO_LOCKS = 1002,   // the file system takes no locks (DOS code 1, as without SHARE)
    DOS_ERRNO_DISK_FULL = 1003,  // a write stored less than it was given (DOS code 39)
    DOS_ERRNO_IO_ERROR = 1004,   // the device failed a read, write or flush (DOS code 31)
};

// A failed handle operation: the DOS code and its error number (translated
// unless `number` is given) are left for the reports; returns -1.
int dos_error_fail(int dos_code);
int dos_error_fail_as(int dos_code, int number);
