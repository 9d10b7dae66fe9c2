// The directory watch on Linux: one inotify instance, a watch for each
// directory, read by the idle wait. Only the changes that make or end a
// semaphore are asked for (a scan's own listing makes none).
#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/dos_notify.h"
#include "platform/posix/fs/dos_errno.h"
#include "platform/posix/host/idle_watch.h"

namespace {

constexpr uint32_t WATCHED_CHANGES =
    IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF;

int notify_fd = -1;
bool noticed = false;
bool lost = false;

}  // namespace

// Fails when no inotify instance is to be had.
int dos_notify_start() {
    if (notify_fd >= 0) return 0;
    notify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return notify_fd < 0 ? posix_fail(errno, nullptr) : 0;
}

int dos_notify_watch(const char* host_dir) {
    if (notify_fd < 0) return posix_fail(EBADF, nullptr);
    // IN_ONLYDIR: a file put in the directory's place is not watched.
    if (inotify_add_watch(notify_fd, host_dir, WATCHED_CHANGES | IN_ONLYDIR) < 0) return posix_fail(errno, host_dir);
    return 0;
}

bool dos_notify_take() {
    const bool n = noticed;
    noticed = false;
    return n;
}

bool dos_notify_lost() {
    const bool l = lost;
    lost = false;
    return l;
}

int posix_notify_fd() { return notify_fd; }

void posix_notify_drain() {
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(notify_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        noticed = true;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
            // The watch ended (its directory gone or moved, unmounted) or
            // notices were lost: watched anew at the next scan.
            if (e->mask & (IN_IGNORED | IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) lost = true;
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        }
    }
}
