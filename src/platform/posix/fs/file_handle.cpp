// Files by handle on the host: the handle is the host's file descriptor.
//
// Sharing modes become open-file-description locks on the one byte at
// 0x100000000, beyond any offset a DOS program can reach, so record locks
// never meet it:
//   deny-write           read lock: other deny-write openers may join, no writer
//   deny-all, deny-read  write lock: nobody else may hold the file
//   deny-none, compat    no lock
// Before that every open checks that no one denies its access: a reader
// fails against a write lock, a writer against any lock.
// Deny-read takes the write lock because nearly every opener reads, and a
// lock cannot let writers in while keeping readers out.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/common/dos_error.h"
#include "platform/dos_file.h"
#include "platform/posix/fs/dos_errno.h"
#include "platform/posix/fs/dos_path.h"
#include "platform/posix/fs/file_identity.h"
#include "platform/posix/fs/sharing.h"

namespace {

enum { DOSERR_INVALID_PARAMETER = 87 };

int fail(int dos_code) { return dos_error_fail(dos_code); }

bool lock_conflict(int err) { return err == EAGAIN || err == EACCES; }

// Where the file system takes no locks at all: an NFS mount without its lock
// daemon, a FUSE file system that offers none.
bool no_lock_service(int err) {
    return err == ENOLCK || err == ENOSYS || err == ENOTSUP
#if EOPNOTSUPP != ENOTSUP
           || err == EOPNOTSUPP
#endif
        ;
}

bool disk_full(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

// The sharing locks held, each by its handle: on the handle's own
// description, or, when the handle has the wrong access for the lock's kind
// (a read lock needs a description that reads, a write lock one that
// writes), on a second description of the same file that lives as long as
// the handle. Each is released before its handle closes.
struct LockHolder {
    int handle;
    int fd;
};
LockHolder holders[16] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
                          {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};

LockHolder* holder_of(int handle) {
    for (auto& h : holders)
        if (h.handle == handle) return &h;
    return nullptr;
}

bool can_take(int fd, short type) {
    const int status = fcntl(fd, F_GETFL);
    if (status < 0) return false;
    const int acc = status & O_ACCMODE;
    return type == F_RDLCK ? acc != O_WRONLY : acc != O_RDONLY;
}

// A second description of the file behind `fd`, able to take `type`, or -1.
int open_holder(const char* host, int fd, short type) {
    const int h = open(host, (type == F_RDLCK ? O_RDONLY : O_WRONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (h < 0) return -1;
    struct stat a, b;
    if (fstat(fd, &a) != 0 || fstat(h, &b) != 0 || !posix_same_file(a, b)) {
        close(h);  // renamed or replaced meanwhile
        return -1;
    }
    return h;
}

// Checks that no other opener denies this access, then takes the lock of
// the sharing mode; returns 0 or a DOS code. A file system without locks
// shares freely rather than refusing every open. Without a description for
// the lock's kind (no permission, or no free holder), the handle takes the
// lock it can: a reader's read lock still keeps writers out.
int share(int fd, const char* host, int access, int mode) {
    const bool locks = mode == DOS_SHARE_DENY_WRITE || mode == DOS_SHARE_DENY_ALL || mode == DOS_SHARE_DENY_READ;
    short type = mode == DOS_SHARE_DENY_WRITE ? F_RDLCK : F_WRLCK;
    // The check takes and lets go the lock of the access; where the mode's
    // own lock is that one, taking it is the check.
    const bool lock_checks = locks && type == (access == DOS_ACCESS_READ ? F_RDLCK : F_WRLCK);
    if (!lock_checks)
        if (const int denied = posix_share_denied(fd, access)) return denied;
    if (!locks) return 0;

    int lock_fd = fd;
    LockHolder* slot = holder_of(-1);
    // The handle's access is the one it was just opened with.
    if (type == F_RDLCK ? access == DOS_ACCESS_WRITE : access == DOS_ACCESS_READ) {
        const int h = slot ? open_holder(host, fd, type) : -1;
        if (h >= 0)
            lock_fd = h;
        else
            type = type == F_RDLCK ? F_WRLCK : F_RDLCK;
    }
    struct flock fl = posix_lock_range(type, POSIX_SHARE_BYTE, 1);
    if (fcntl(lock_fd, TARVIK_SETLK, &fl) != 0) {
        const int err = errno;
        if (lock_fd != fd) close(lock_fd);
        // A file system without locks (or one that fails them) shares freely.
        return lock_conflict(err) ? DOSERR_SHARING_VIOLATION : 0;
    }
    // Without a free slot only a lock on the handle itself is taken: its
    // close drops it.
    if (slot) *slot = LockHolder{fd, lock_fd};
    return 0;
}

// Released by hand before the close: a file system that implements locks
// itself may keep them past the close of their description.
void release_holder(int handle) {
    if (LockHolder* h = holder_of(handle)) {
        struct flock fl = posix_lock_range(F_UNLCK, POSIX_SHARE_BYTE, 1);
        fcntl(h->fd, TARVIK_SETLK, &fl);
        if (h->fd != handle) close(h->fd);
        *h = LockHolder{-1, -1};
    }
}

// A record range in host terms, or false when it would reach the sharing byte.
bool record_range(uint32_t offset, uint32_t length, off_t* start, off_t* len) {
    *start = static_cast<off_t>(offset);
    *len = static_cast<off_t>(length);
    return *start + *len <= POSIX_SHARE_BYTE;
}

// Records are locked for writing. A read-only handle can only take a read
// lock, which keeps out the writers' locks but not other readers'. (A
// handle with a lock holder is one that denies everybody else, so nobody
// could contend for its records.)
int set_record_lock(int handle, bool lock, uint32_t offset, uint32_t length) {
    off_t start, len;
    if (!record_range(offset, length, &start, &len)) return fail(DOSERR_INVALID_PARAMETER);
    if (length == 0) return 0;  // the host would read a length of 0 as "to the end"
    const auto type = static_cast<short>(!lock ? F_UNLCK : can_take(handle, F_WRLCK) ? F_WRLCK : F_RDLCK);
    struct flock fl = posix_lock_range(type, start, len);
    if (fcntl(handle, TARVIK_SETLK, &fl) == 0) return 0;
    const int err = errno;
    if (lock_conflict(err)) return fail(DOSERR_LOCK_VIOLATION);
    // The same failure whichever lock meets it first, the sharing lock or this.
    if (no_lock_service(err)) return dos_error_fail_as(DOSERR_INVALID_FUNCTION, DOS_ERRNO_NO_LOCKS);
    return posix_fail(err, nullptr);
}

int open_once(const char* path, int access, int sharing) {
    char host[4096];
    static const int flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // Non-blocking only while opening, so that a FIFO cannot hold the program up.
    const auto open_host = [&]() {
        int fd;
        do fd = open(host, flags[access] | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        while (fd < 0 && errno == EINTR);
        return fd;
    };
    // The path as written is tried first; when that open fails, the full
    // resolution and its open decide.
    const bool guessed = posix_host_path_guess(path, host, sizeof host) == 0;
    int fd = guessed ? open_host() : -1;
    if (fd < 0) {
        const int resolved = posix_host_path_after_open(path, guessed ? errno : 0, host, sizeof host);
        if (resolved != 0) return fail(resolved);
        fd = open_host();
        if (fd < 0) return posix_fail(errno, host);
    }

    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return fail(DOSERR_ACCESS_DENIED);
    }
#ifndef __linux__
    // Opened with no other status flag, so this clears O_NONBLOCK alone.
    // Linux ignores the flag on an ordinary file, as a text stream relies on.
    fcntl(fd, F_SETFL, 0);
#endif

    if (const int code = share(fd, host, access, sharing)) {
        close(fd);
        return fail(code);
    }
    return fd;
}

// Descriptors held back from the end of the start-up on, so that a table
// filled meanwhile (the keyboard's terminal is opened late) can't stop the
// opens the program needs at an event. An open that finds no free
// descriptor gets one of them; a close takes it back.
int spares[2] = {-1, -1};
bool keeping_spares = false;

bool is_spare(int fd) { return fd >= 0 && (fd == spares[0] || fd == spares[1]); }

// A copy of a spare that is held is as good as a new one, and asks no path.
int open_spare() {
    for (const int s : spares)
        if (s >= 0) return fcntl(s, F_DUPFD_CLOEXEC, 0);
    return open("/dev/null", O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

void take_spares_back() {
    if (!keeping_spares) return;
    for (int& s : spares)
        if (s < 0) s = open_spare();
}

bool give_up_spare() {
    for (int& s : spares)
        if (s >= 0) {
            close(s);
            s = -1;
            return true;
        }
    return false;
}

// Whether not one descriptor is free: then an open fails for that alone,
// wherever in the path lookup or the open it needed one.
bool table_full() {
    for (const int s : spares)
        if (s >= 0) {
            const int probe = fcntl(s, F_DUPFD_CLOEXEC, 0);
            if (probe >= 0) close(probe);
            return probe < 0 && errno == EMFILE;
        }
    return false;
}

}  // namespace

int dos_open(const char* path, int mode) {
    // Bit 7, "not inherited", needs nothing: no handle is ever inherited.
    const int access = mode & 0x07;
    const int sharing = mode & 0x70;
    if (access > DOS_ACCESS_READWRITE || sharing > DOS_SHARE_DENY_NONE || (mode & 0x08) != 0)
        return fail(DOSERR_INVALID_ACCESS);

    const int error_before = dos_error_number;
    int fd = open_once(path, access, sharing);
    if (fd >= 0) return fd;
    while (fd < 0 && table_full() && give_up_spare()) fd = open_once(path, access, sharing);
    if (fd < 0) {
        // Not for want of a descriptor alone: the spares it was given are free again.
        take_spares_back();
        return -1;
    }
    dos_error_number = error_before;
    return fd;
}

namespace {

// Beyond the spares, what the semaphore watch holds at once (a directory's
// listing, the lookup of a directory by its DOS name, the directory a found
// file is deleted from), the keyboard's terminal, opened at its first poll,
// and what the worker keeps from its first use on (the mount table it tells
// by, the channel to its helper: two while it is made, when the watch holds
// none). Nothing else takes descriptors after the start-up, so what is free
// at its end stays free for them.
enum { WATCH_DESCRIPTORS = 6 };

int room_for_the_watch() {
    int probes[WATCH_DESCRIPTORS];
    int n = 0;
    int err = 0;
    for (; n < WATCH_DESCRIPTORS; ++n)
        if ((probes[n] = open_spare()) < 0) {
            err = errno;
            break;
        }
    while (n > 0) close(probes[--n]);
    return err;
}

}  // namespace

int dos_keep_spare_handles() {
    for (int& s : spares)
        if (s < 0 && (s = open_spare()) < 0) {
            const int err = errno;
            while (give_up_spare()) {
            }
            return posix_fail(err, nullptr);
        }
    keeping_spares = true;
    return 0;
}

int dos_room_for_watch() {
    const int err = room_for_the_watch();
    if (err == 0) return 0;
    keeping_spares = false;
    while (give_up_spare()) {
    }
    return posix_fail(err, nullptr);
}

namespace {

// A valid handle that refuses the transfer was opened without that access.
// On a file already open, a refusal is another program's lock on the range:
// a network disk's byte-range locks keep readers out too.
int transfer_failed(int handle, int err) {
    if (err == EBADF && fcntl(handle, F_GETFD) != -1) return fail(DOSERR_ACCESS_DENIED);
    if (lock_conflict(err)) return fail(DOSERR_LOCK_VIOLATION);
    return posix_fail(err, nullptr);
}

}  // namespace

int dos_read(int handle, void* buf, unsigned n) {
    if (n > INT_MAX) n = INT_MAX;
    unsigned done = 0;
    while (done < n) {
        const ssize_t got = read(handle, static_cast<char*>(buf) + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        // Bytes read before a failure are no answer to trust: -1.
        if (got < 0) return transfer_failed(handle, errno);
        if (got == 0) break;
        done += static_cast<unsigned>(got);
    }
    return static_cast<int>(done);
}

int dos_write(int handle, const void* buf, unsigned n) {
    if (n > INT_MAX) n = INT_MAX;
    unsigned done = 0;
    while (done < n) {
        const ssize_t put = write(handle, static_cast<const char*>(buf) + done, n - done);
        if (put < 0 && errno == EINTR) continue;
        // DOS reports a full disk as a short count; so does this, and says why.
        if ((put < 0 && disk_full(errno)) || put == 0) {
            dos_error_fail_as(DOSERR_DISK_FULL, DOS_ERRNO_DISK_FULL);
            break;
        }
        if (put < 0 && done > 0) {
            transfer_failed(handle, errno);
            break;
        }
        if (put < 0) return transfer_failed(handle, errno);
        done += static_cast<unsigned>(put);
    }
    return static_cast<int>(done);
}

int32_t dos_seek(int handle, int32_t offset, int from) {
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (from < DOS_SEEK_SET || from > DOS_SEEK_END) return fail(DOSERR_INVALID_FUNCTION);
    const off_t pos = lseek(handle, static_cast<off_t>(offset), whence[from]);
    if (pos < 0) return posix_fail(errno, nullptr);
    if (pos > INT32_MAX) return fail(DOSERR_INVALID_PARAMETER);  // beyond what the caller can hold
    return static_cast<int32_t>(pos);
}

int dos_dup(int handle) {
    if (is_spare(handle)) return fail(DOSERR_INVALID_HANDLE);
    const int fd = fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return posix_fail(errno, nullptr);
    return fd;
}

int dos_close(int handle) {
    // A spare is no handle of the program's: a stray close must not free it.
    if (is_spare(handle)) return fail(DOSERR_INVALID_HANDLE);
    // Closing drops this description's locks, the sharing lock among them.
    if (handle >= 0) release_holder(handle);
    const int closed = close(handle);
    const int err = errno;
    take_spares_back();
    if (closed == 0) return 0;
    // After EINTR the descriptor is gone on this host: the close has happened.
    if (err == EINTR) return 0;
    return posix_fail(err, nullptr);
}

int dos_commit(int handle) {
    if (is_spare(handle)) return fail(DOSERR_INVALID_HANDLE);
    int synced;
    do synced = fsync(handle);
    while (synced != 0 && errno == EINTR);
    // A file system that can't flush (EINVAL, or no such service) has nothing
    // it could still lose.
    if (synced != 0 && errno != EINVAL && errno != EROFS && errno != ENOSYS && errno != ENOTSUP)
        return transfer_failed(handle, errno);
    posix_fadvise(handle, 0, 0, POSIX_FADV_DONTNEED);
    return 0;
}

int dos_same_file(int handle, const char* path) {
    char host[4096];
    struct stat open_file, named;
    const int resolved = posix_host_path(path, host, sizeof host);
    if (resolved == DOSERR_FILE_NOT_FOUND || resolved == DOSERR_PATH_NOT_FOUND) return 0;
    if (resolved != 0 || fstat(handle, &open_file) != 0) return -1;
    if (stat(host, &named) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    return posix_same_file(open_file, named) ? 1 : 0;
}

int dos_lock(int handle, uint32_t offset, uint32_t length) { return set_record_lock(handle, true, offset, length); }

// Any range unlocks, locked or not, as fcntl's locks do.
int dos_unlock(int handle, uint32_t offset, uint32_t length) { return set_record_lock(handle, false, offset, length); }
