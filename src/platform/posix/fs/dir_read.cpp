/*
 * Walks a directory by fetching batches of kernel records into the caller's DirRead and handing
 * out one name per call. next and end bound the unread bytes, and a new batch is fetched only once
 * they meet. A returned name points into that buffer, so it must be used or copied before the
 * following call.
 */
#include "platform/posix/fs/dir_read.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace {

unsigned long listings = 0;

}  // namespace

unsigned long dir_read_listings() { return __atomic_load_n(&listings, __ATOMIC_RELAXED); }
void dir_read_counted() { __atomic_fetch_add(&listings, 1, __ATOMIC_RELAXED); }

int dir_read_open(DirRead* d, const char* path) {
    // Counted before the open, so a failed open counts too.
    dir_read_counted();
    d->next = d->end = 0;
    d->fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return d->fd < 0 ? errno : 0;
}

const char* dir_read_next(DirRead* d, unsigned char* type, int* error) {
    *error = 0;
    if (d->fd < 0) return nullptr;
    for (;;) {
        if (d->next >= d->end) {
            ssize_t n;
            do n = getdents64(d->fd, d->buffer, sizeof d->buffer);
            while (n < 0 && errno == EINTR);
            if (n <= 0) {
                if (n < 0) *error = errno;
                return nullptr;
            }
            d->next = 0;
            d->end = static_cast<unsigned>(n);
        }
        // The records are the kernel's: fields read where struct dirent64
        // places them, the length checked so a bad one can't lead outside.
        unsigned char* record = d->buffer + d->next;
        uint16_t length;
        std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
        const size_t name_at = offsetof(struct dirent64, d_name);
        if (length <= name_at || length > d->end - d->next) {
            d->next = d->end;
            *error = EIO;
            return nullptr;
        }
        // Moved on before the name is checked, so that the continue below goes to the following
        // record instead of meeting this one again.
        d->next += length;
        const char* name = reinterpret_cast<const char*>(record + name_at);
        if (!std::memchr(name, '\0', length - name_at)) continue;
        *type = record[offsetof(struct dirent64, d_type)];
        return name;
    }
}

void dir_read_close(DirRead* d) {
    if (d->fd >= 0) close(d->fd);
    // With -1 here a second close does nothing and dir_read_next reports the end.
    d->fd = -1;
    d->next = d->end = 0;
}
