// Whether a take in a directory can be the only one, as far as the
// directory's effective rights tell without writing anything
// (platform/dos_taken.h).
#include <windows.h>

#include "platform/common/dos_found_entry.h"
#include "platform/dos_taken.h"
#include "platform/win32/fs/win32_path.h"

namespace {

// The directory opened for `access` alone: the open is the access check of
// NTFS or of the share's server, for this user, and changes nothing.
DWORD open_for(const char* path, DWORD access) {
    const HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(h);
    return ERROR_SUCCESS;
}

}  // namespace

// A rename to a new name adds an entry to the directory (FILE_ADD_FILE); a
// deletion needs the file's own right to be deleted or the directory's to
// delete entries, which the file's access list may give where the
// directory's does not: without the first, found semaphores are deleted as
// found where they can be.
int dos_take_rights(const char* dos_directory) {
    char host[WIN32_PATH_SIZE], full[DOS_HOST_PATH_SIZE];
    if (win32_path(dos_directory, host, sizeof host) != 0) return DOS_TAKE_UNKNOWN;
    const DWORD n = GetFullPathNameA(host, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return DOS_TAKE_UNKNOWN;
    const DWORD attributes = GetFileAttributesA(full);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DOS_TAKE_UNKNOWN;
    const DWORD added = open_for(full, FILE_ADD_FILE);
    if (added == ERROR_SUCCESS) return DOS_TAKE_ONE_TAKER;
    if (added == ERROR_WRITE_PROTECT) return DOS_TAKE_NEITHER;
    return added == ERROR_ACCESS_DENIED ? DOS_TAKE_DELETE_ONLY : DOS_TAKE_UNKNOWN;
}
