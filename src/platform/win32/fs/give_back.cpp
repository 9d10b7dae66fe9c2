#include "platform/win32/fs/give_back.h"

#include <windows.h>

#include "platform/common/dos_found_entry.h"
#include "platform/win32/fs/handle_ops.h"

void win32_give_back(const char* directory, const char* hidden, const char* original) {
    char path[DOS_HOST_PATH_SIZE + DOS_HOST_NAME_SIZE + 1], back[DOS_HOST_PATH_SIZE + DOS_HOST_NAME_SIZE + 1];
    WCHAR target[WIN32_NT_PATH_SIZE];
    if (!win32_join(directory, hidden, path, sizeof path) || !win32_join(directory, original, back, sizeof back) ||
        !win32_nt_path(back, target))
        return;
    const HANDLE h = CreateFileA(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // A found file was never hidden (a search passes hidden files by):
        // the take hid it.
        const DWORD attributes = info.dwFileAttributes & ~FILE_ATTRIBUTE_NORMAL;
        const DWORD shown = attributes & ~FILE_ATTRIBUTE_HIDDEN;
        const bool showing = shown != attributes && win32_set_attributes(h, shown);
        if (!win32_rename_open(h, target)) {
            const DWORD error = GetLastError();
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
                win32_dispose(h, showing ? shown : attributes);
            else if (showing)
                win32_set_attributes(h, attributes);
        }
    }
    CloseHandle(h);
}
