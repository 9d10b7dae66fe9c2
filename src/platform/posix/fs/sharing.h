// The sharing byte: opens by handle lock it for their sharing mode, and every
// open, by handle or as a text stream, first checks that nobody's lock on it
// denies its access.
#pragma once
#include <fcntl.h>
#include <sys/types.h>

#ifdef F_OFD_SETLK
#define TARVIK_SETLK F_OFD_SETLK
#else
// Process locks: weaker (one close drops them all), but the same ranges.
#define TARVIK_SETLK F_SETLK
#endif

// Beyond any offset a DOS program can reach, so record locks never meet it.
const off_t POSIX_SHARE_BYTE = static_cast<off_t>(0x100000000LL);

inline struct flock posix_lock_range(short type, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    fl.l_pid = 0;
    return fl;
}

// DOSERR_SHARING_VIOLATION when another opener's sharing mode denies the
// access (DOS_ACCESS_*) of the open file `fd` (opened with that access): a
// reader meets a write lock, a writer any lock. Else 0, also where the file
// system has no locks.
int posix_share_denied(int fd, int access);
