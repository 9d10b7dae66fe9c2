/* Preloaded by the storage fault tests: the file named by TARVIK_FAULT_FILE
   (its device and inode, as it is when the call is made) meets the storage
   fault that TARVIK_FAULT names, as a full disk, a failing device, a file
   system that loses writes or takes no locks would give it:

     OP-ERR         every OP on the file fails with ERR, where OP is open,
                    read, write, fsync, close or lock (a lock call) and ERR
                    is eio, enospc or enolck; a close closes the descriptor
                    first, as a network client reports its write-behind
     OP-ERR-rw      the same, only through descriptors opened for reading
                    and writing (the write-back's); others work as usual
     write-lost     every write reports all bytes written and stores none
     read-eio-once  the first read through such a descriptor fails with EIO,
                    the rest succeed, as a network disk's server that fails a
                    read for a moment
     locks-enolck   every lock call fails with ENOLCK
     getlk-free     a lock query always answers "free"
     replace-on-write
                    before the first write, the file TARVIK_FAULT_ARG is
                    renamed over it, as an editor's save does

   A fsync that fails comes after the write went into the page cache, as a
   device that fails its write-back. Everything else goes to the C library
   unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* fault(void) {
    const char* f = getenv("TARVIK_FAULT");
    return f ? f : "";
}

static int is_fault(const char* name) { return strcmp(fault(), name) == 0; }

static int same_file(const struct stat* a) {
    const char* path = getenv("TARVIK_FAULT_FILE");
    struct stat b;
    return path && stat(path, &b) == 0 && a->st_dev == b.st_dev && a->st_ino == b.st_ino;
}

static int targets(int fd) {
    struct stat a;
    return fd >= 0 && fstat(fd, &a) == 0 && same_file(&a);
}

static int read_write(int fd) { return (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR; }

/* The errno that OP fails with under the fault OP-ERR[-rw], else 0; `rw`:
   the descriptor (or the open) is for reading and writing. */
static int failing_as(const char* op, int rw) {
    static const struct {
        const char* name;
        int err;
    } errs[] = {{"eio", EIO}, {"enospc", ENOSPC}, {"enolck", ENOLCK}};
    const size_t n = strlen(op);
    const char* f = fault();
    if (strncmp(f, op, n) != 0 || f[n] != '-') return 0;
    for (size_t i = 0; i < sizeof errs / sizeof errs[0]; ++i) {
        const size_t e = strlen(errs[i].name);
        if (strncmp(f + n + 1, errs[i].name, e) != 0) continue;
        const char* rest = f + n + 1 + e;
        if (strcmp(rest, "") == 0) return errs[i].err;
        if (strcmp(rest, "-rw") == 0 && rw) return errs[i].err;
    }
    return 0;
}

static int failing(const char* op, int fd) { return failing_as(op, fd >= 0 && read_write(fd)); }

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

typedef int (*OpenCall)(const char*, int, ...);

/* The open of `path` under the fault, else the C library's `name` (looked
   up once, into `real`). */
static int faulty_open(OpenCall* real, const char* name, const char* path, int flags, mode_t mode) {
    if (!*real) *real = (OpenCall)next(name);
    struct stat a;
    const int err = failing_as("open", (flags & O_ACCMODE) == O_RDWR);
    if (err && stat(path, &a) == 0 && same_file(&a)) {
        errno = err;
        return -1;
    }
    return (*real)(path, flags, mode);
}

int open(const char* path, int flags, ...) {
    static OpenCall real;
    va_list args;
    va_start(args, flags);
    const mode_t mode = (mode_t)va_arg(args, int);
    va_end(args);
    return faulty_open(&real, "open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static OpenCall real;
    va_list args;
    va_start(args, flags);
    const mode_t mode = (mode_t)va_arg(args, int);
    va_end(args);
    return faulty_open(&real, "open64", path, flags, mode);
}

ssize_t write(int fd, const void* buf, size_t n) {
    static ssize_t (*real)(int, const void*, size_t);
    static int replaced;
    if (!real) real = (ssize_t(*)(int, const void*, size_t))next("write");
    if (fd > 2 && targets(fd)) {
        const int err = failing("write", fd);
        if (err) {
            errno = err;
            return -1;
        }
        if (is_fault("write-lost")) return (ssize_t)n;
        if (is_fault("replace-on-write") && !replaced) {
            replaced = 1;
            const char* with = getenv("TARVIK_FAULT_ARG");
            if (with) rename(with, getenv("TARVIK_FAULT_FILE"));
        }
    }
    return real(fd, buf, n);
}

ssize_t read(int fd, void* buf, size_t n) {
    static ssize_t (*real)(int, void*, size_t);
    if (!real) real = (ssize_t(*)(int, void*, size_t))next("read");
    static int failed_once;
    if (fd > 2 && targets(fd)) {
        int err = failing("read", fd);
        if (!err && is_fault("read-eio-once") && !failed_once && read_write(fd)) err = EIO;
        if (err) {
            failed_once = 1;
            errno = err;
            return -1;
        }
    }
    return real(fd, buf, n);
}

int fsync(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))next("fsync");
    const int err = fd > 2 && targets(fd) ? failing("fsync", fd) : 0;
    if (err) {
        errno = err;
        return -1;
    }
    return real(fd);
}

int close(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))next("close");
    const int err = fd > 2 && targets(fd) ? failing("close", fd) : 0;
    const int closed = real(fd);
    if (closed != 0 || !err) return closed;
    errno = err;
    return -1;
}

static int is_lock_call(int cmd) {
    return cmd == F_SETLK || cmd == F_SETLKW || cmd == F_GETLK || cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW ||
           cmd == F_OFD_GETLK;
}

static int faulty_fcntl(int (*real)(int, int, ...), int fd, int cmd, void* arg) {
    if (is_lock_call(cmd) && targets(fd)) {
        const int err = is_fault("locks-enolck") ? ENOLCK : failing("lock", fd);
        if (err) {
            errno = err;
            return -1;
        }
        if (is_fault("getlk-free") && (cmd == F_GETLK || cmd == F_OFD_GETLK)) {
            ((struct flock*)arg)->l_type = F_UNLCK;
            return 0;
        }
    }
    return real(fd, cmd, arg);
}

int fcntl(int fd, int cmd, ...) {
    static int (*real)(int, int, ...);
    if (!real) real = (int (*)(int, int, ...))next("fcntl");
    va_list args;
    va_start(args, cmd);
    void* arg = va_arg(args, void*);
    va_end(args);
    return faulty_fcntl(real, fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...) {
    static int (*real)(int, int, ...);
    if (!real) real = (int (*)(int, int, ...))next("fcntl64");
    if (!real) real = (int (*)(int, int, ...))next("fcntl");
    va_list args;
    va_start(args, cmd);
    void* arg = va_arg(args, void*);
    va_end(args);
    return faulty_fcntl(real, fd, cmd, arg);
}
