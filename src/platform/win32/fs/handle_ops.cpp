#include "platform/win32/fs/handle_ops.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/common/dos_path_split.h"
#include "platform/win32/fs/code_page.h"
#include "platform/win32/fs/win32_error.h"

bool win32_join(const char* directory, const char* name, char* out, size_t size) {
    const size_t len = std::strlen(directory);
    const bool separated = dos_path_ends_in_separator(directory, len);
    const int n = std::snprintf(out, size, "%s%s%s", directory, separated ? "" : "\\", name);
    return n > 0 && static_cast<size_t>(n) < size;
}

bool win32_nt_path(const char* full, WCHAR (&out)[WIN32_NT_PATH_SIZE]) {
    char path[WIN32_NT_PATH_SIZE];
    const bool unc = full[0] == '\\' && full[1] == '\\';
    const int n = std::snprintf(path, sizeof path, "\\??\\%s%s", unc ? "UNC\\" : "", unc ? full + 2 : full);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return false;
    const int w = win32_path_to_wide(path, out, WIN32_NT_PATH_SIZE);
    for (int i = 0; i < w; ++i)
        if (out[i] == L'/') out[i] = L'\\';
    return w > 0;
}

bool win32_rename_open(HANDLE h, const WCHAR* target) {
    union {
        FILE_RENAME_INFO info;
        unsigned char room[sizeof(FILE_RENAME_INFO) + WIN32_NT_PATH_SIZE * sizeof(WCHAR)];
    } rename{};
    const size_t chars = wcslen(target);
    rename.info.ReplaceIfExists = FALSE;
    rename.info.RootDirectory = nullptr;
    rename.info.FileNameLength = static_cast<DWORD>(chars * sizeof(WCHAR));
    std::memcpy(rename.info.FileName, target, (chars + 1) * sizeof(WCHAR));
    return SetFileInformationByHandle(h, FileRenameInfo, &rename, sizeof rename);
}

bool win32_set_attributes(HANDLE h, DWORD attributes) {
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
}

// The read-only attribute does not protect a semaphore here: one left
// behind would end every later start at once.
int win32_dispose(HANDLE h, DWORD attributes) {
    const bool read_only = attributes & FILE_ATTRIBUTE_READONLY;
    if (read_only && !win32_set_attributes(h, attributes & ~FILE_ATTRIBUTE_READONLY)) return win32_last_dos_code();
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition)) return 0;
    const int code = win32_last_dos_code();
    if (read_only) win32_set_attributes(h, attributes);
    return code;
}
