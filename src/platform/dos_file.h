// Files by handle, DOS style. Paths are DOS paths: "\\" or "/" separate, "C:" names a drive. Every
// failure returns -1 and leaves the translated error number in
// dos_error_number.
#pragma once
#include <cstdint>

// Access in the low bits, sharing mode in bits 4-6, as in INT 21h AH=3Dh.
enum DosOpenMode {
    DOS_ACCESS_READ = 0x00,
    DOS_ACCESS_WRITE = 0x01,
    DOS_ACCESS_READWRITE = 0x02,
    DOS_SHARE_COMPAT = 0x00,
    DOS_SHARE_DENY_ALL = 0x10,
    DOS_SHARE_DENY_WRITE = 0x20,
    DOS_SHARE_DENY_READ = 0x30,
    DOS_SHARE_DENY_NONE = 0x40,
};

enum DosSeekFrom { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };

int dos_open(const char* path, int mode);          // a handle, or -1
int dos_read(int handle, void* buf, unsigned n);   // bytes read, or -1
int dos_write(int handle, const void* buf, unsigned n);
int32_t dos_seek(int handle, int32_t offset, int from);  // new position, or -1
int dos_close(int handle);                          // 0, or -1
// INT 21h AH=45h: a second handle to the same open file (sharing no lock of
// its own), or -1.
int dos_dup(int handle);

// Once, at the end of the start-up: holds two descriptors back for opens that would find the table full; 0, or -1.
int dos_keep_spare_handles();

// Record lock of a byte range (INT 21h AH=5Ch): 0, or -1 (code 33 when
// another program holds the range).
int dos_lock(int handle, uint32_t offset, uint32_t length);
int dos_unlock(int handle, uint32_t offset, uint32_t length);

// Delete a file. The error number receives the DOS code itself, untranslated.
int dos_delete(const char* path);
// Delete the entry a directory search found (an ordinary file, or a link to
// one, which loses the link), in the directory it was found in and by the
// host's own name: nothing else is ever removed. The error number as for
// dos_delete; 2 when the entry is no longer there (taken by someone else, or
// its directory replaced).
struct DosFoundEntry;
int dos_delete_found(const DosFoundEntry* entry);

// The absolute host path a DOS path names, for showing it to a person: 0; or
// 2 or 3, `out` the path as far as it was found; or DOS_HOST_NO_DRIVE (DOS's
// "invalid drive") when the drive names no directory, `out` what would give
// it (TARVIK_DRIVE_D).
enum { DOS_HOST_NO_DRIVE = 15 };
int dos_host_path(const char* dos_path, char* out, unsigned size);
