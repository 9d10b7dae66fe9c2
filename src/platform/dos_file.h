// Files by handle, DOS style. Paths are DOS paths: "\\" or "/" separate, "C:"
// names a drive (the platform tells which directory it stands for), and a
// name is found whatever its ASCII letter case. Every failure returns -1 and
// leaves the translated error number in dos_error_number.
#pragma once
#include <cstdint>

// Access in the low bits, sharing mode in bits 4-6, as in INT 21h AH=3Dh;
// compat shares as deny-none. They keep out the openers that follow the
// platform's convention of sharing modes, as DOS's SHARE did.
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

// Opens an existing ordinary file (nothing is created; a directory or device
// is access denied); another opener's sharing mode that denies this access is
// DOS code 32. A handle (a small number, 0 or more), or -1.
int dos_open(const char* path, int mode);
// Both go on until all n bytes moved. A read is short only at the end of the
// file; one that fails, even after some bytes, is -1. A write that fails
// after some bytes gives a short count, -1 only when nothing moved; a full
// disk is a short count, as on DOS, with the error number DOS_ERRNO_DISK_FULL.
// A read or write of a range another program has locked is DOS code 33.
int dos_read(int handle, void* buf, unsigned n);  // bytes read, or -1
int dos_write(int handle, const void* buf, unsigned n);
int32_t dos_seek(int handle, int32_t offset, int from);  // new position, or -1
// 0, or -1. The open file's locks, its sharing lock too, go with its last
// handle; the sharing lock is released before the close, so that a file
// system that keeps locks past a close can't hold it.
int dos_close(int handle);
// INT 21h AH=68h: the file's data written through to the disk, and the host's
// cached copy dropped, so that a read that follows sees what the disk holds.
// 0, or -1 (a full disk, a device failure); a file system that has nothing to
// flush succeeds.
int dos_commit(int handle);
// Whether `path` names the very file open on `handle` now: 1; 0 when it
// names another file (one renamed over it since it was opened) or none; -1
// when it can't be told. Told by the identity of the file, not its name.
int dos_same_file(int handle, const char* path);
// INT 21h AH=45h: a second handle to the same open file, the lowest free
// one; it shares the original's position and locks and has none of its own.
int dos_dup(int handle);

// Once, at the end of the start-up: holds back what the opens at an event
// need where the handle table may meanwhile fill up (a close takes it back);
// 0, or -1 (DOS code 4) when the limit leaves too little. 0 where nothing
// else takes handles.
int dos_keep_spare_handles();
// After that: makes sure that enough more handles are free for the
// semaphore watch, its worker and the keyboard; 0, or -1 (DOS code 4), the
// spares then given up. 0 where those take no handles.
int dos_room_for_watch();

// Whether this process may open the existing file `path` for writing, as
// far as the host tells without writing anything: 1; 0 when the open would
// be refused (access denied); -1 when it can't be told (the file not found,
// held by another program, a host that doesn't answer).
int dos_may_write(const char* path);

// Record lock of a byte range (INT 21h AH=5Ch): 0, or -1 (DOS code 33 when
// another handle holds the range; the error number DOS_ERRNO_NO_LOCKS where
// the file system takes no locks at all). It keeps out other lockers of the
// range at least; where the host makes locks mandatory, also their reads and
// writes.
int dos_lock(int handle, uint32_t offset, uint32_t length);
// Unlocks a range this handle locked exactly so; what another range does
// is the host's (33, or unlocked).
int dos_unlock(int handle, uint32_t offset, uint32_t length);

// Delete the entry a directory search found (an ordinary file, or a link to
// one, which loses the link), in the directory it was found in and by the
// host's own name: nothing else is ever removed. The host's write protection
// of the file does not keep it. The error number receives the DOS code
// itself, untranslated: 2 when the entry is no longer there (taken by someone
// else, or its directory replaced); 5 when it is no longer an ordinary file;
// 32 where the host keeps a file that another program has open.
struct DosFoundEntry;
int dos_delete_found(const DosFoundEntry* entry);

// The absolute host path a DOS path names, for showing it to a person: 0; or
// 2 or 3 (or another DOS code when it can't be looked up), `out` the path as
// far as it was found; or DOS_HOST_NO_DRIVE (DOS's "invalid drive") when there
// is no such drive, `out` what it lacks, in the host's words (what would
// make the drive). The error number is left alone.
enum { DOS_HOST_NO_DRIVE = 15 };
int dos_host_path(const char* dos_path, char* out, unsigned size);
