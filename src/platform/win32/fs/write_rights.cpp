// Whether the event file may be written, for tarvik --check (platform/dos_file.h).
#include <windows.h>

#include "platform/common/dos_found_entry.h"
#include "platform/dos_file.h"
#include "platform/win32/fs/win32_path.h"

// The read-only attribute refuses every writer; beyond it an open for
// GENERIC_WRITE, the right the mark asks, is the access check of NTFS or of
// the share's server, for this user. Nothing is written, so no time stamp changes, and
// no byte is locked; an opener that denies writing meanwhile (a task marking
// an event) sees the file held for that instant, which its retry outlasts.
int dos_may_write(const char* path) {
    char host[WIN32_PATH_SIZE], full[DOS_HOST_PATH_SIZE];
    if (win32_path(path, host, sizeof host) != 0) return -1;
    const DWORD n = GetFullPathNameA(host, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return -1;
    const DWORD attributes = GetFileAttributesA(full);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
    if (attributes & FILE_ATTRIBUTE_READONLY) return 0;
    const HANDLE h = CreateFileA(full, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return 1;
    }
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? 0 : -1;
}
