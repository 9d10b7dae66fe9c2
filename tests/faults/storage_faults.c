/* Preloaded by the storage fault tests: the file named by TARVIK_FAULT_FILE
   (its device and inode, as it is when the call is made) meets the storage
   fault that TARVIK_FAULT names, as a full disk, a failing device, a file
   system that loses writes or takes no locks would give it:

     write-enospc   every write fails with ENOSPC
     write-eio      every write fails with EIO
     write-lost     every write reports all bytes written and stores none
     read-eio-rw    reads through descriptors opened for reading and writing
                    (the write-back's) fail with EIO; others read as usual
     read-eio-once  the first such read fails with EIO, the rest succeed, as
                    a network disk's server that fails a read for a moment
     locks-enolck   every lock call fails with ENOLCK
     getlk-free     a lock query always answers "free"
     replace-on-write
                    before the first write, the file TARVIK_FAULT_ARG is
                    renamed over it, as an editor's save does

   Everything else goes to the C library unchanged. */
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

static int targets(int fd) {
    const char* path = getenv("TARVIK_FAULT_FILE");
    struct stat a, b;
    if (!path || fd < 0) return 0;
    return fstat(fd, &a) == 0 && stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

ssize_t write(int fd, const void* buf, size_t n) {
    static ssize_t (*real)(int, const void*, size_t);
    static int replaced;
    if (!real) real = (ssize_t(*)(int, const void*, size_t))next("write");
    if (fd > 2 && targets(fd)) {
        if (is_fault("write-enospc") || is_fault("write-eio")) {
            errno = is_fault("write-eio") ? EIO : ENOSPC;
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
    if ((is_fault("read-eio-rw") || (is_fault("read-eio-once") && !failed_once)) && fd > 2 &&
        (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR && targets(fd)) {
        failed_once = 1;
        errno = EIO;
        return -1;
    }
    return real(fd, buf, n);
}

static int is_lock_call(int cmd) {
    return cmd == F_SETLK || cmd == F_SETLKW || cmd == F_GETLK || cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW ||
           cmd == F_OFD_GETLK;
}

static int faulty_fcntl(int (*real)(int, int, ...), int fd, int cmd, void* arg) {
    if (is_lock_call(cmd) && targets(fd)) {
        if (is_fault("locks-enolck")) {
            errno = ENOLCK;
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
