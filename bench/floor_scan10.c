/* The floor of waiting without the clock line: a loop that reads the
 * semaphore directory once every 10 seconds (open, getdents64 with a 32 KiB
 * buffer to the end, close) and otherwise sleeps. With a second argument,
 * "notify", it also waits for an inotify notice of the directory and reads
 * it at once (an FD exit semaphore "FDXIT1.*" seen ends it with 5, deleted).
 *
 * With "rules" and the settings' name patterns, each pass also does, the
 * plainest way, what the program's rules add to that reading: the mount
 * table's poll (a directory that may not answer is never read on the
 * program's thread), the directory looked for as the FD system spells it
 * (upper case) before its spelling on disk, the directory's identity noted,
 * every name put in its 8.3 form and tried against the FD exit semaphore's
 * pattern and the settings' ones by the DOS wildcard rules (a long name by
 * the long-name rule), the clock read, and a sleep that a change of the
 * system clock ends (a timer set anew each time).
 *
 * With "rules-clock" it shows the clock line as well, the program's way: once
 * a second the time read, a poll for room and "\rHH:MM:SS  " written, and a
 * sleep to just past the next second in a poll of the terminal's input.
 *
 *   floor_scan10 DIR [notify]
 *   floor_scan10 DIR rules PATTERN...
 *   floor_scan10 DIR rules-clock PATTERN... */
#define _GNU_SOURCE
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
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

/* The 8.3 form of a name or pattern: 8 + 3 characters, blank-padded, upper
 * case, '*' filling its field with '?'; false for a name that has none. */
static int fcb(const char* name, char out[11]) {
    memset(out, ' ', 11);
    const char* dot = strchr(name, '.');
    size_t base = dot ? (size_t)(dot - name) : strlen(name);
    if (base < 1 || base > 8 || (dot && (strlen(dot + 1) > 3 || strchr(dot + 1, '.')))) return 0;
    for (size_t i = 0, o = 0; i < base && o < 8; ++i, ++o) {
        if (name[i] == '*') {
            while (o < 8) out[o++] = '?';
            break;
        }
        out[o] = (char)toupper((unsigned char)name[i]);
    }
    if (dot)
        for (size_t i = 1, o = 8; dot[i] && o < 11; ++i, ++o) {
            if (dot[i] == '*') {
                while (o < 11) out[o++] = '?';
                break;
            }
            out[o] = (char)toupper((unsigned char)dot[i]);
        }
    return 1;
}

static int rules_pass(const char* dir, const char* spelled, int table, int patterns, char** pattern) {
    static char buf[32768];
    static char forms[64][11];
    static int usable[64];
    if (patterns > 64) patterns = 64;
    for (int i = 0; i < patterns; ++i) usable[i] = fcb(pattern[i], forms[i]);
    struct pollfd t = {table, POLLPRI, 0};
    poll(&t, 1, 0);
    struct stat st;
    lstat(spelled, &st);
    lstat(dir, &st);
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    fstat(fd, &st);
    long n;
    int found = 0;
    while ((n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0)
        for (long at = 0; at < n;) {
            struct dirent64* e = (struct dirent64*)(buf + at);
            at += e->d_reclen;
            if (e->d_name[0] == '.') continue;
            char form[11];
            const int is83 = fcb(e->d_name, form) && !strpbrk(e->d_name, "*?");
            for (int i = 0; i < patterns; ++i) {
                int match;
                if (is83) {
                    match = usable[i];
                    for (int c = 0; match && c < 11; ++c) match = forms[i][c] == '?' || forms[i][c] == form[c];
                } else {
                    match = fnmatch(pattern[i], e->d_name, FNM_CASEFOLD) == 0;
                }
                if (match && i == 0 && unlinkat(fd, e->d_name, 0) == 0) found = 1;
            }
        }
    close(fd);
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return found;
}

/* The directory as the FD system spells it: its last component upper-cased. */
static void spelled_by_fd(const char* dir, char* out, size_t size) {
    snprintf(out, size, "%s", dir);
    char* last = strrchr(out, '/');
    for (char* c = last ? last + 1 : out; *c; ++c) *c = (char)toupper((unsigned char)*c);
}

static int rules_loop(const char* dir, int patterns, char** pattern) {
    char spelled[4096];
    spelled_by_fd(dir, spelled, sizeof spelled);
    int table = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    int timer = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
    printf("Waiting for semaphore or event\r\n");
    fflush(stdout);
    for (;;) {
        if (rules_pass(dir, spelled, table, patterns, pattern)) return 5;
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        struct itimerspec at = {{0, 0}, {now.tv_sec + 10, now.tv_nsec}};
        timerfd_settime(timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &at, NULL);
        struct pollfd p = {timer, POLLIN, 0};
        poll(&p, 1, -1);
        unsigned long long ticks;
        if (read(timer, &ticks, sizeof ticks) < 0) {
        }
    }
}

static int clock_loop(const char* dir, int patterns, char** pattern) {
    char spelled[4096];
    spelled_by_fd(dir, spelled, sizeof spelled);
    int table = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    printf("Waiting for semaphore or event\r\n");
    fflush(stdout);
    time_t next_scan = 0;
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        if (now.tv_sec >= next_scan) {
            if (rules_pass(dir, spelled, table, patterns, pattern)) return 5;
            next_scan = now.tv_sec + 10;
        }
        struct tm tm;
        localtime_r(&now.tv_sec, &tm);
        char line[16];
        int n = snprintf(line, sizeof line, "\r%02d:%02d:%02d  ", tm.tm_hour, tm.tm_min, tm.tm_sec);
        struct pollfd out = {1, POLLOUT, 0};
        if (poll(&out, 1, 0) > 0 && write(1, line, (size_t)n) < 0) return 1;
        clock_gettime(CLOCK_REALTIME, &now);
        struct pollfd in = {0, POLLIN, 0};
        if (poll(&in, 1, (int)((1000000000L - now.tv_nsec) / 1000000L) + 20) > 0) {
            /* Not a terminal with nobody typing: sleep the rest of the second. */
            clock_gettime(CLOCK_REALTIME, &now);
            struct timespec rest = {0, 1000000000L - now.tv_nsec + 20000000L};
            if (rest.tv_nsec >= 1000000000L) rest = (struct timespec){1, rest.tv_nsec - 1000000000L};
            nanosleep(&rest, NULL);
        }
    }
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (argc > 2 && strcmp(argv[2], "rules-clock") == 0) return clock_loop(argv[1], argc - 3, argv + 3);
    if (argc > 2 && strcmp(argv[2], "rules") == 0) return rules_loop(argv[1], argc - 3, argv + 3);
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
