/*
 * Turns an errno value into a DOS code and, for a few host failures, a second number for the
 * reports. Many errno values share one DOS code: ENOLCK and ENOSYS both give
 * DOSERR_INVALID_FUNCTION, and only the second number tells them apart. posix_fail looks up both
 * and records them together.
 */
#include "platform/posix/fs/dos_errno.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/common/dos_error.h"

namespace {

enum {
    DOSERR_INVALID_DRIVE = 15,
    DOSERR_NOT_SAME_DEVICE = 17,
    DOSERR_SEEK = 25,
    DOSERR_INVALID_PARAMETER = 87,
};

// Whether the directory that would hold `path` exists: then only the last
// name is missing.
bool parent_exists(const char* path) {
    char dir[4096];
    snprintf(dir, sizeof dir, "%s", path);
    // Trailing slashes go first, or the last slash would not be the one before the final name:
    // "/a/b/" becomes "/a/b", whose parent is "/a". A lone "/" stays.
    size_t n = strlen(dir);
    while (n > 1 && dir[n - 1] == '/') dir[--n] = '\0';
    char* slash = strrchr(dir, '/');
    if (!slash) return true;  // the current directory
    // For "/x" the slash itself is the parent and is kept, as stat fails on an empty path.
    if (slash == dir)
        slash[1] = '\0';
    else
        *slash = '\0';
    struct stat st;
    return stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int posix_dos_code(int err, const char* host_path) {
    switch (err) {
    case 0: return 0;
    case ENOENT:
    // For "/a/b/f" with "/a/b" there, only the file is missing; without "/a/b" the path is.
    case ENOTDIR: return !host_path || parent_exists(host_path) ? DOSERR_FILE_NOT_FOUND : DOSERR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
    case ELOOP: return DOSERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return DOSERR_TOO_MANY_OPEN;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENOTEMPTY: return DOSERR_ACCESS_DENIED;
    case EEXIST: return DOSERR_FILE_EXISTS;
    case ETXTBSY:
    case EBUSY: return DOSERR_SHARING_VIOLATION;
    // Regular files only give these for a lock held by another program.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the value differs, since two equal case labels in one switch are an
    // error.
    case EWOULDBLOCK:
#endif
    case EDEADLK: return DOSERR_LOCK_VIOLATION;
    case EBADF: return DOSERR_INVALID_HANDLE;
    case ENOMEM: return DOSERR_NO_MEMORY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DOSERR_DISK_FULL;
    case EINVAL: return DOSERR_INVALID_PARAMETER;
    case ESPIPE: return DOSERR_SEEK;
    case EXDEV: return DOSERR_NOT_SAME_DEVICE;
    case ENODEV:
    case ENXIO: return DOSERR_INVALID_DRIVE;
    case ENOSYS:
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
        return DOSERR_INVALID_FUNCTION;
    case ENOLCK: return DOSERR_INVALID_FUNCTION;  // as DOS without SHARE
    default: return DOSERR_GENERAL_FAILURE;       // EIO and the like: the device failed
    }
}

int posix_host_error_number(int err) {
    switch (err) {
    case EIO: return DOS_ERRNO_IO_ERROR;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DOS_ERRNO_DISK_FULL;
    case ENOLCK: return DOS_ERRNO_NO_LOCKS;
    default: return 0;
    }
}

int posix_fail(int err, const char* host_path) {
    const int code = posix_dos_code(err, host_path);
    const int number = posix_host_error_number(err);
    // 0 means no number of its own, so the DOS code is recorded alone.
    return number ? dos_error_fail_as(code, number) : dos_error_fail(code);
}
