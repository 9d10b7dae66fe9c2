// Files by handle on Windows: DOS handle numbers stand for the Windows
// handles of the open files (file_table.h).
//
// Sharing modes are Windows' own, as the other Windows programs of an FD
// system open their files:
//   deny-all   no sharing             deny-write         FILE_SHARE_READ
//   deny-read  FILE_SHARE_WRITE       deny-none, compat  FILE_SHARE_READ | FILE_SHARE_WRITE
// Record locks are LockFileEx locks, exclusive and mandatory as under DOS's
// SHARE: another handle's read or write of a locked record fails.
#include <climits>

#include "platform/common/dos_error.h"
#include "platform/dos_file.h"
#include "platform/win32/fs/file_identity.h"
#include "platform/win32/fs/file_table.h"
#include "platform/win32/fs/win32_error.h"
#include "platform/win32/fs/win32_path.h"

namespace {

enum { DOSERR_INVALID_PARAMETER = 87 };

HANDLE table[WIN32_HANDLE_TABLE];  // null: a free number

int fail(int dos_code) { return dos_error_fail(dos_code); }

bool disk_full(DWORD err) { return err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL; }

bool in_use(int handle) {
    return handle >= WIN32_FIRST_FILE_HANDLE && handle < WIN32_HANDLE_TABLE && table[handle] != nullptr;
}

DWORD share_mode(int sharing) {
    switch (sharing) {
    case DOS_SHARE_DENY_ALL: return 0;
    case DOS_SHARE_DENY_WRITE: return FILE_SHARE_READ;
    case DOS_SHARE_DENY_READ: return FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;  // compatibility and deny-none
    }
}

// The lowest free number, or WIN32_HANDLE_TABLE when none is free.
int free_number() {
    int handle = WIN32_FIRST_FILE_HANDLE;
    while (handle < WIN32_HANDLE_TABLE && table[handle]) ++handle;
    return handle;
}

}  // namespace

int win32_open_file(const char* path, int mode, int* code) {
    // Bit 7, "not inherited", needs nothing: no handle is ever inherited.
    const int access = mode & 0x07;
    const int sharing = mode & 0x70;
    if (access > DOS_ACCESS_READWRITE || sharing > DOS_SHARE_DENY_NONE || (mode & 0x08) != 0) {
        *code = DOSERR_INVALID_ACCESS;
        return -1;
    }
    char host[WIN32_PATH_SIZE];
    if (const int c = win32_path(path, host, sizeof host)) {
        *code = c;
        return -1;
    }
    const int handle = free_number();
    if (handle == WIN32_HANDLE_TABLE) {
        *code = DOSERR_TOO_MANY_OPEN;
        return -1;
    }
    static const DWORD rights[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    const HANDLE h =
        CreateFileA(host, rights[access], share_mode(sharing), nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        const int number = win32_host_error_number(err);
        *code = number ? number : win32_dos_code(err);
        return -1;
    }
    // Ordinary files only: a device (NUL, CON, COM1), a pipe or a console is
    // no file of an FD system. A directory was refused by CreateFile already.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        *code = DOSERR_ACCESS_DENIED;
        return -1;
    }
    table[handle] = h;
    return handle;
}

HANDLE win32_file_handle(int handle) { return in_use(handle) ? table[handle] : INVALID_HANDLE_VALUE; }

int win32_close_file(int handle) {
    if (!in_use(handle)) return DOSERR_INVALID_HANDLE;
    const HANDLE h = table[handle];
    table[handle] = nullptr;
    if (CloseHandle(h)) return 0;
    const DWORD err = GetLastError();
    const int number = win32_host_error_number(err);
    return number ? number : win32_dos_code(err);
}

int dos_open(const char* path, int mode) {
    int code = 0;
    const int handle = win32_open_file(path, mode, &code);
    return handle >= 0 ? handle : win32_fail_code(code);
}

// Nothing else takes numbers from this table (the console and the directory
// searches hold Windows handles of their own), so an open at an event finds
// the numbers that the start-up left free: nothing to hold back.
int dos_keep_spare_handles() { return 0; }
int dos_room_for_watch() { return 0; }

int dos_read(int handle, void* buf, unsigned n) {
    const HANDLE h = win32_file_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(DOSERR_INVALID_HANDLE);
    if (n > INT_MAX) n = INT_MAX;
    unsigned done = 0;
    while (done < n) {
        DWORD got = 0;
        // Bytes read before a failure are no answer to trust: -1.
        if (!ReadFile(h, static_cast<char*>(buf) + done, n - done, &got, nullptr)) return win32_fail(GetLastError());
        if (got == 0) break;
        done += got;
    }
    return static_cast<int>(done);
}

int dos_write(int handle, const void* buf, unsigned n) {
    const HANDLE h = win32_file_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(DOSERR_INVALID_HANDLE);
    if (n > INT_MAX) n = INT_MAX;
    unsigned done = 0;
    while (done < n) {
        DWORD put = 0;
        // DOS reports a full disk as a short count; so does this, and says why.
        if (!WriteFile(h, static_cast<const char*>(buf) + done, n - done, &put, nullptr)) {
            const DWORD err = GetLastError();
            if (disk_full(err)) {
                dos_error_fail_as(DOSERR_DISK_FULL, DOS_ERRNO_DISK_FULL);
                break;
            }
            return done > 0 ? static_cast<int>(done) : win32_fail(err);
        }
        if (put == 0) {
            dos_error_fail_as(DOSERR_DISK_FULL, DOS_ERRNO_DISK_FULL);
            break;
        }
        done += put;
    }
    return static_cast<int>(done);
}

int32_t dos_seek(int handle, int32_t offset, int from) {
    static const DWORD methods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    const HANDLE h = win32_file_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(DOSERR_INVALID_HANDLE);
    if (from < DOS_SEEK_SET || from > DOS_SEEK_END) return fail(DOSERR_INVALID_FUNCTION);
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(h, distance, &position, methods[from])) return win32_fail(GetLastError());
    if (position.QuadPart > INT32_MAX) return fail(DOSERR_INVALID_PARAMETER);  // beyond what the caller can hold
    return static_cast<int32_t>(position.QuadPart);
}

// The copy refers to the same open file: the same position, and the same
// record locks, as DOS's duplicate shares its original's.
int dos_dup(int handle) {
    const HANDLE h = win32_file_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(DOSERR_INVALID_HANDLE);
    const int copy = free_number();
    if (copy == WIN32_HANDLE_TABLE) return fail(DOSERR_TOO_MANY_OPEN);
    HANDLE duplicate;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return win32_fail(GetLastError());
    table[copy] = duplicate;
    return copy;
}

int dos_close(int handle) {
    // Closing drops the handle's record locks.
    const int code = win32_close_file(handle);
    return code ? win32_fail_code(code) : 0;
}

int dos_commit(int handle) {
    const HANDLE h = win32_file_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(DOSERR_INVALID_HANDLE);
    if (FlushFileBuffers(h)) return 0;
    const DWORD err = GetLastError();
    if (err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SUPPORTED) return 0;  // nothing to flush there
    if (disk_full(err)) return dos_error_fail_as(DOSERR_DISK_FULL, DOS_ERRNO_DISK_FULL);
    return win32_fail(err);
}

int dos_same_file(int handle, const char* path) {
    const HANDLE open_file = win32_file_handle(handle);
    char host[WIN32_PATH_SIZE];
    if (open_file == INVALID_HANDLE_VALUE || win32_path(path, host, sizeof host) != 0) return -1;
    // Opened for its attributes only, sharing everything: nobody's open is disturbed.
    const HANDLE named = CreateFileA(host, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? 0 : -1;
    }
    BY_HANDLE_FILE_INFORMATION a, b;
    int same = -1;
    if (GetFileInformationByHandle(open_file, &a) && GetFileInformationByHandle(named, &b))
        same = win32_same_file(a, b) ? 1 : 0;
    CloseHandle(named);
    return same;
}

int dos_lock(int handle, uint32_t offset, uint32_t length) {
    const HANDLE h = win32_file_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(DOSERR_INVALID_HANDLE);
    if (length == 0) return 0;  // no byte to lock
    OVERLAPPED at{};
    at.Offset = offset;
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &at)) return 0;
    const DWORD err = GetLastError();
    // A file system that takes no locks: the same failure as on POSIX.
    if (err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION)
        return dos_error_fail_as(DOSERR_INVALID_FUNCTION, DOS_ERRNO_NO_LOCKS);
    return win32_fail(err);  // another handle's lock: ERROR_LOCK_VIOLATION, DOS's 33
}

int dos_unlock(int handle, uint32_t offset, uint32_t length) {
    const HANDLE h = win32_file_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return fail(DOSERR_INVALID_HANDLE);
    if (length == 0) return 0;
    OVERLAPPED at{};
    at.Offset = offset;
    // As on DOS, only a range locked exactly so can be unlocked.
    if (UnlockFileEx(h, 0, length, 0, &at)) return 0;
    return win32_fail(GetLastError());
}
