#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "platform/win32/fs/win32_error.h"

namespace {

int fail(int dos_code) {
    dos_error_number = dos_code;
    return -1;
}

// What a link leads to must be an ordinary file; the link itself is what goes.
int link_target_code(const char* path) {
    const HANDLE h = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return win32_last_dos_code();
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok) return win32_last_dos_code();
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? DOSERR_ACCESS_DENIED : 0;
}

// Marks the open file for deletion. The read-only attribute does not
// protect it here: a semaphore left behind would end every later start at
// once. The attribute comes back when the deletion fails.
int dispose(HANDLE h, DWORD attributes) {
    const bool read_only = attributes & FILE_ATTRIBUTE_READONLY;
    if (read_only) {
        FILE_BASIC_INFO basic{};  // times of 0 stay as they are
        basic.FileAttributes =
            (attributes & ~FILE_ATTRIBUTE_READONLY) ? attributes & ~FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) return win32_last_dos_code();
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition)) return 0;
    const int code = win32_last_dos_code();
    if (read_only) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes;
        SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
    }
    return code;
}

enum { NT_PATH_SIZE = DOS_HOST_PATH_SIZE + DOS_HOST_NAME_SIZE + 16 };

// A full Windows path in the NT form that a rename by handle wants, in
// UTF-16: "\\??\\C:\\..." or "\\??\\UNC\\server\\...".
bool nt_path(const char* full, WCHAR (&out)[NT_PATH_SIZE]) {
    char path[NT_PATH_SIZE];
    const bool unc = full[0] == '\\' && full[1] == '\\';
    const int n = std::snprintf(path, sizeof path, "\\??\\%s%s", unc ? "UNC\\" : "", unc ? full + 2 : full);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return false;
    const int w = MultiByteToWideChar(AreFileApisANSI() ? CP_ACP : CP_OEMCP, 0, path, -1, out, NT_PATH_SIZE);
    for (int i = 0; i < w; ++i)
        if (out[i] == L'/') out[i] = L'\\';
    return w > 0;
}

bool rename_open(HANDLE h, const WCHAR* target) {
    union {
        FILE_RENAME_INFO info;
        unsigned char room[sizeof(FILE_RENAME_INFO) + NT_PATH_SIZE * sizeof(WCHAR)];
    } rename{};
    const size_t chars = wcslen(target);
    rename.info.ReplaceIfExists = FALSE;
    rename.info.RootDirectory = nullptr;
    rename.info.FileNameLength = static_cast<DWORD>(chars * sizeof(WCHAR));
    std::memcpy(rename.info.FileName, target, (chars + 1) * sizeof(WCHAR));
    return SetFileInformationByHandle(h, FileRenameInfo, &rename, sizeof rename);
}

// Opens the entry for taking: without any sharing, so that of two Windows
// takers one finds it held (and then gone). A holder that lets go soon is
// waited for a moment; one that keeps it leaves the sharing code.
HANDLE open_alone(const char* path) {
    for (int tries = 0;; ++tries) {
        const HANDLE h = CreateFileA(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE || tries == 10) return h;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return h;
        Sleep(10);
        SetLastError(error);
    }
}

bool set_attributes(HANDLE h, DWORD attributes) {
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
}

// Hidden and renamed to a name of this process's own (exactly one rename
// finds the entry, also against a POSIX program, which knows no sharing),
// then deleted; what fails puts the file back as it was. "w" in the name
// for Windows, where a POSIX program on the same directory uses "p".
int take_open(HANDLE h, const char* directory, const char* path, DWORD attributes) {
    static unsigned taken = 0;
    char own[DOS_HOST_PATH_SIZE + 64];
    const size_t len = std::strlen(directory);
    const bool separated = len > 0 && (directory[len - 1] == '\\' || directory[len - 1] == '/');
    const int n = std::snprintf(own, sizeof own, "%s%s.tarvik-taken-w%lu-%u", directory, separated ? "" : "\\",
                                static_cast<unsigned long>(GetCurrentProcessId()), ++taken);
    WCHAR target[NT_PATH_SIZE], back[NT_PATH_SIZE];
    if (n < 0 || static_cast<size_t>(n) >= sizeof own || !nt_path(own, target) || !nt_path(path, back))
        return DOSERR_PATH_NOT_FOUND;
    const DWORD hidden = (attributes | FILE_ATTRIBUTE_HIDDEN) & ~FILE_ATTRIBUTE_NORMAL;
    if (!set_attributes(h, hidden)) return win32_last_dos_code();
    int code = rename_open(h, target) ? 0 : win32_last_dos_code();
    if (code == 0 && (code = dispose(h, hidden)) != 0) rename_open(h, back);
    if (code) set_attributes(h, attributes & ~FILE_ATTRIBUTE_NORMAL);
    return code;
}

// Takes the found file at `path` in `directory`, held alone: 0, or the DOS
// code (2 when another taker won).
int take_file(const char* directory, const char* path) {
    const HANDLE h = open_alone(path);
    if (h == INVALID_HANDLE_VALUE) return win32_last_dos_code();
    BY_HANDLE_FILE_INFORMATION info;
    int code = 0;
    if (!GetFileInformationByHandle(h, &info))
        code = win32_last_dos_code();
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        code = DOSERR_ACCESS_DENIED;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        code = link_target_code(path);
    if (code == 0) code = take_open(h, directory, path, info.dwFileAttributes);
    CloseHandle(h);
    return code;
}

}  // namespace

// The entry is named by the directory the search found it in and by its own
// name; while it goes, the directory is held open without delete sharing, so
// nobody can move another directory into its place.
int dos_delete_found(const DosFoundEntry* entry) {
    // A name that would lead into another directory, drive or stream is none a search found.
    if (!entry->name[0] || std::strpbrk(entry->name, "\\/:")) return fail(DOSERR_FILE_NOT_FOUND);
    HANDLE dir = CreateFileA(entry->directory, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION)
        dir =
            CreateFileA(entry->directory, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
        const int code = win32_last_dos_code();
        return fail(code == DOSERR_PATH_NOT_FOUND ? DOSERR_FILE_NOT_FOUND : code);
    }
    BY_HANDLE_FILE_INFORMATION info;
    int code = 0;
    // Another directory put in the searched one's place holds no entry of
    // that search: the entry counts as gone.
    if (!GetFileInformationByHandle(dir, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        info.dwVolumeSerialNumber != entry->directory_device ||
        ((static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) != entry->directory_inode) {
        code = DOSERR_FILE_NOT_FOUND;
    } else {
        char path[DOS_HOST_PATH_SIZE + DOS_HOST_NAME_SIZE + 1];
        const size_t len = std::strlen(entry->directory);
        const bool separated = len > 0 && (entry->directory[len - 1] == '\\' || entry->directory[len - 1] == '/');
        std::snprintf(path, sizeof path, "%s%s%s", entry->directory, separated ? "" : "\\", entry->name);
        code = take_file(entry->directory, path);
    }
    CloseHandle(dir);
    return code ? fail(code) : 0;
}
