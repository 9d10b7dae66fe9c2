#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/common/dos_error.h"
#include "platform/common/dos_found_entry.h"
#include "platform/common/take_protocol.h"
#include "platform/common/taken_name.h"
#include "platform/dos_file.h"
#include "platform/win32/fs/file_identity.h"
#include "platform/win32/fs/handle_ops.h"
#include "platform/win32/fs/win32_error.h"

// The entry being taken: a file in `directory`, open on `handle`, held
// alone, with the attributes `attributes` while it is taken.
struct TakeEntry {
    HANDLE handle;
    const char* directory;
    DWORD attributes;
    WCHAR back[WIN32_NT_PATH_SIZE];  // its found name, as the path of a rename by handle
};

namespace {

int fail(int dos_code) {
    dos_error_number = dos_code;
    return -1;
}

// The attributes of the open file, asked of the handle alone. Under wine a
// file that left its name while it was being opened (a POSIX taker renamed
// it) gives a handle without a name, and every query that reports a name
// (GetFileInformationByHandle among them) fails with ERROR_INVALID_HANDLE;
// the rename then finds it gone, as it is.
bool attributes_of(HANDLE h, DWORD* attributes) {
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return false;
    *attributes = basic.FileAttributes;
    return true;
}

// What a link leads to must be an ordinary file; the link itself is what goes.
int link_target_code(const char* path) {
    const HANDLE h = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return win32_last_dos_code();
    DWORD attributes = 0;
    const bool ok = attributes_of(h, &attributes);
    CloseHandle(h);
    if (!ok) return win32_last_dos_code();
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? DOSERR_ACCESS_DENIED : 0;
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

bool exists_error(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

// Hidden and renamed to a name of this process's own (exactly one rename
// finds the entry, also against a POSIX program, which knows no sharing),
// then deleted; what fails puts the file back as it was.
int take_open(HANDLE h, const char* directory, const char* name, const char* path, DWORD attributes) {
    TakeEntry entry;
    if (!win32_nt_path(path, entry.back)) return DOSERR_PATH_NOT_FOUND;
    // Hidden from searches while it is taken; a file whose attributes may
    // not be changed is taken all the same (a take's name is never found).
    const DWORD hidden = (attributes | FILE_ATTRIBUTE_HIDDEN) & ~FILE_ATTRIBUTE_NORMAL;
    const DWORD now = win32_set_attributes(h, hidden) ? hidden : attributes;
    entry.handle = h;
    entry.directory = directory;
    entry.attributes = now;
    const int code = take_found(&entry, name);
    if (code && now != attributes) win32_set_attributes(h, attributes & ~FILE_ATTRIBUTE_NORMAL);
    return code;
}

// Takes the found file `name` at `path` in `directory`, held alone: 0, or
// the DOS code (2 when another taker won).
int take_file(const char* directory, const char* name, const char* path) {
    const HANDLE h = open_alone(path);
    if (h == INVALID_HANDLE_VALUE) return win32_last_dos_code();
    DWORD attributes = 0;
    int code = 0;
    if (!attributes_of(h, &attributes))
        code = win32_last_dos_code();
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        code = DOSERR_ACCESS_DENIED;
    else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        code = link_target_code(path);
    if (code == 0) code = take_open(h, directory, name, path, attributes);
    CloseHandle(h);
    return code;
}

}  // namespace

int take_rename_hidden(TakeEntry* entry, const char* hidden) {
    char path[DOS_HOST_PATH_SIZE + TAKEN_NAME_MAX + 2];
    WCHAR target[WIN32_NT_PATH_SIZE];
    if (!win32_join(entry->directory, hidden, path, sizeof path) || !win32_nt_path(path, target))
        return TAKE_DELETE_AS_FOUND;
    if (win32_rename_open(entry->handle, target)) return TAKE_RENAMED;
    const DWORD error = GetLastError();
    if (exists_error(error)) return TAKE_NAME_IN_USE;
    // A directory that refuses the new entry but allows deletions (an NTFS
    // or share access list with the right to delete and not the right to add
    // a file): the entry is deleted as found. One taker is then not
    // guaranteed there; tarvik --check says so.
    if (error == ERROR_ACCESS_DENIED) return TAKE_DELETE_AS_FOUND;
    // The file left its name under the open handle, or while it was being
    // opened (wine's handle has no name then): a taker that knows no sharing
    // (a POSIX program on the same directory, as under wine) had it first.
    if (error == ERROR_INVALID_HANDLE || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return DOSERR_FILE_NOT_FOUND;
    return win32_dos_code(error);
}

// By the handle held alone: the file renamed, whatever its name is now.
int take_delete_renamed(TakeEntry* entry, const char*) { return win32_dispose(entry->handle, entry->attributes); }

void take_put_back(TakeEntry* entry, const char*) { win32_rename_open(entry->handle, entry->back); }

int take_delete_as_found(TakeEntry* entry) { return win32_dispose(entry->handle, entry->attributes); }

// The entry is named by the directory the search found it in and by its own
// name; while it goes, the directory is held open without delete sharing, so
// nobody can move another directory into its place. A file another program
// has open is code 32, Windows' sharing violation.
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
    int code = 0;
    // Another directory put in the searched one's place holds no entry of
    // that search: the entry counts as gone.
    if (!win32_is_noted_directory(dir, *entry)) {
        code = DOSERR_FILE_NOT_FOUND;
    } else {
        char path[DOS_HOST_PATH_SIZE + DOS_HOST_NAME_SIZE + 1];
        code = win32_join(entry->directory, entry->name, path, sizeof path)
                   ? take_file(entry->directory, entry->name, path)
                   : DOSERR_PATH_NOT_FOUND;
    }
    CloseHandle(dir);
    return code ? fail(code) : 0;
}
