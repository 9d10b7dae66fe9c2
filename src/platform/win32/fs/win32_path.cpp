#include "platform/win32/fs/win32_path.h"

#include <windows.h>

#include "platform/common/dos_error.h"

int win32_path(const char* dos_path, char* out, size_t size) {
    if (size < 2) return DOSERR_PATH_NOT_FOUND;
    if (!*dos_path) {
        out[0] = '.';
        out[1] = '\0';
        return 0;
    }
    size_t n = 0;
    for (const char* p = dos_path; *p; ++p) {
        if (n + 1 >= size) {
            out[0] = '\0';
            return DOSERR_PATH_NOT_FOUND;
        }
        out[n++] = *p == '/' ? '\\' : *p;
    }
    out[n] = '\0';
    return 0;
}

bool win32_directory_id(const char* path, uint64_t* volume, uint64_t* index) {
    // Opened for its attributes only, sharing everything: the identity is
    // read, nobody is kept out.
    const HANDLE h = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    if (!ok) return false;
    *volume = info.dwVolumeSerialNumber;
    *index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}
