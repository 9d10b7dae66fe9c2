/* The floor of waiting without the clock line: a loop that reads the
 * semaphore directory once every 10 seconds (open, getdents64 with a 32 KiB
 * buffer to the end, close) and otherwise sleeps. With a second argument,
 * "notify", it also waits for an inotify notice of the directory and reads
 * it at once (an FD exit semaphore "FDXIT1.*" seen ends it with 5, deleted).
 *
 *   floor_scan10 DIR [notify] */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int pass(const char* dir) {
    static char buf[32768];
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    long n;
    int found = 0;
    while ((n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0)
        for (long at = 0; at < n;) {
            struct dirent64* e = (struct dirent64*)(buf + at);
            if (strncasecmp(e->d_name, "FDXIT1.", 7) == 0 && unlinkat(fd, e->d_name, 0) == 0) found = 1;
            at += e->d_reclen;
        }
    close(fd);
    return found;
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    int in = -1;
    if (argc > 2 && strcmp(argv[2], "notify") == 0) {
        in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(in, argv[1], IN_CREATE | IN_MOVED_TO);
    }
    printf("Waiting for semaphore or event\r\n");
    fflush(stdout);
    for (;;) {
        if (pass(argv[1])) return 5;
        struct pollfd p = {in, POLLIN, 0};
        if (poll(&p, in >= 0 ? 1 : 0, 10000) > 0) {
            char ev[4096];
            while (read(in, ev, sizeof ev) > 0) {
            }
        }
    }
}
