/* The same-work floor of a start-up to the exit: what tarvik does from its
 * start to the exit on an FD exit semaphore present at its start, done the
 * plainest way a C program can: the settings file read and split into
 * lines, SETUP.FD read whole with its two CRC-32s (slicing by eight), the
 * event file read in 64 KiB blocks with its records looked at, one listing
 * of the semaphore directory, the semaphore taken by a rename and a
 * deletion, the program's lines written. Dynamic C library, like tarvik.
 *
 * With "rules" it makes, besides, the system calls that the program's own
 * rules add to that work, the plainest way: every file opened under the
 * DOS sharing rules (a trial lock on the sharing byte; the event file read
 * under its read lock), the DOS handle reservation (nine copies of the
 * program's file, the descriptors the wait needs from /dev/null), a poll
 * before each write (no write may hang), each directory looked for as the
 * FD system spells it before its spelling on disk, the mount table read and
 * the way to the semaphore directory looked at (a directory that may not
 * answer is never read on the program's thread), and the take under a name
 * that names its taker (machine, boot, process start, a random part). The
 * difference between the two is what those rules cost; the rest of the
 * program's start-up beyond it is its own.
 *
 *   floor_start3 SETTINGS SETUP.FD EVENTFILE SEMAPHORE_DIR [rules]   (ends with 5) */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

static uint32_t table[8][256];

static void make_table(void) {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int b = 0; b < 8; ++b) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        table[0][i] = r;
    }
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 256; ++i) table[k][i] = (table[k - 1][i] >> 8) ^ table[0][table[k - 1][i] & 0xFF];
}

static uint32_t crc32(uint32_t crc, const unsigned char* p, size_t n) {
    for (; n >= 8; n -= 8, p += 8) {
        uint32_t a, b;
        memcpy(&a, p, 4);
        memcpy(&b, p + 4, 4);
        a ^= crc;
        crc = table[7][a & 0xFF] ^ table[6][(a >> 8) & 0xFF] ^ table[5][(a >> 16) & 0xFF] ^ table[4][a >> 24] ^
              table[3][b & 0xFF] ^ table[2][(b >> 8) & 0xFF] ^ table[1][(b >> 16) & 0xFF] ^ table[0][b >> 24];
    }
    while (n--) crc = (crc >> 8) ^ table[0][(crc ^ *p++) & 0xFF];
    return crc;
}

static int rules;

/* The trial lock of the sharing byte, as every open under the sharing rules. */
static void trial_lock(int fd, short type) {
    struct flock l = {.l_type = type, .l_whence = SEEK_SET, .l_start = 1LL << 32, .l_len = 1};
    fcntl(fd, F_OFD_SETLK, &l);
}

static int open_shared(const char* path) {
    int fd = open(path, rules ? O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC : O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && rules) {
        struct stat st;
        fstat(fd, &st);
        trial_lock(fd, F_RDLCK);
    }
    return fd;
}

static void close_shared(int fd) {
    if (rules) trial_lock(fd, F_UNLCK);
    close(fd);
}

static ssize_t read_all(const char* path, unsigned char* buf, size_t size) {
    int fd = open_shared(path);
    if (fd < 0) return -1;
    ssize_t n = read(fd, buf, size);
    close_shared(fd);
    return n;
}

static void say(const char* text) {
    if (rules) {
        struct pollfd p = {.fd = 1, .events = POLLOUT};
        poll(&p, 1, 0);
    }
    write(1, text, strlen(text));
}

/* The directory of `path` as the FD system spells it (upper case), then as
 * it is on disk. */
static void look_as_spelled(const char* dir) {
    char upper[4096];
    size_t n = strlen(dir);
    if (n >= sizeof upper) return;
    for (size_t i = 0; i <= n; ++i) upper[i] = (char)(dir[i] >= 'a' && dir[i] <= 'z' ? dir[i] - 32 : dir[i]);
    const char* slash = strrchr(dir, '/');
    if (slash) memcpy(upper, dir, (size_t)(slash - dir + 1));
    struct stat st;
    lstat(upper, &st);
    lstat(dir, &st);
}

static void reserve_handles(const char* program) {
    int fd = open(program, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    fstat(fd, &st);
    trial_lock(fd, F_RDLCK);
    trial_lock(fd, F_UNLCK);
    for (int i = 0; i < 9; ++i) fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

static void wait_descriptors(void) {
    int fd = open("/dev/null", O_RDONLY | O_NOCTTY | O_CLOEXEC), copies[7];
    for (int i = 0; i < 7; ++i) copies[i] = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    for (int i = 6; i > 0; --i) close(copies[i]);
}

static void read_small(const char* path) {
    char buf[1024];
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    read(fd, buf, sizeof buf);
    close(fd);
}

/* The mount table, and every component of the way to `dir`. */
static void weigh_the_way(const char* dir) {
    static char table[16384];
    int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        while (read(fd, table, sizeof table) > 0) {
        }
    }
    char way[4096];
    size_t n = strlen(dir);
    if (n >= sizeof way) return;
    memcpy(way, dir, n + 1);
    for (size_t i = 1; i <= n; ++i)
        if (way[i] == '/' || way[i] == '\0') {
            char c = way[i];
            way[i] = '\0';
            struct stat st;
            lstat(way, &st);
            way[i] = c;
        }
}

int main(int argc, char** argv) {
    if (argc != 5 && !(argc == 6 && strcmp(argv[5], "rules") == 0)) return 2;
    rules = argc == 6;
    static unsigned char buf[65536];
    say("\r\nTarvik 1.11 - Task 1\r\n\r\n");
    if (rules) reserve_handles(argv[0]);
    ssize_t n = read_all(argv[1], buf, sizeof buf);
    int lines = 0;
    for (ssize_t i = 0; i < n; ++i) lines += buf[i] == '\n';
    make_table();
    if (rules) look_as_spelled(argv[2]);
    n = read_all(argv[2], buf, sizeof buf);
    if (n < 64) return 3;
    volatile uint32_t crcs = crc32(0xFFFFFFFFu, buf + 16, (size_t)n - 32) ^ crc32(0xFFFFFFFFu, buf, (size_t)n - 4);
    (void)crcs;
    if (rules) look_as_spelled(argv[4]);
    int fd = open_shared(argv[3]);
    if (fd < 0) return 3;
    unsigned exits = 0;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i + 22 <= n; i += 22) exits += buf[i] == 'X';
    close_shared(fd);
    if (rules) wait_descriptors();
    say("Next event: -1, errorlevel  10, at 700101 00:00\r\n");
    say("Waiting for semaphore or event\r\n");
    if (rules) {
        weigh_the_way(argv[4]);
        look_as_spelled(argv[4]);
    }
    DIR* d = opendir(argv[4]);
    if (!d) return 3;
    int dfd = dirfd(d);
    struct dirent* e;
    while ((e = readdir(d)))
        if (strncasecmp(e->d_name, "FDXIT1.", 7) == 0) {
            struct stat st;
            if (rules) fstatat(dfd, e->d_name, &st, 0);
            int at = rules ? open(argv[4], O_RDONLY | O_CLOEXEC | O_PATH | O_DIRECTORY) : dfd;
            char hidden[300];
            if (rules) {
                uint64_t random_part;
                getrandom(&random_part, sizeof random_part, GRND_NONBLOCK);
                read_small("/etc/machine-id");
                read_small("/proc/sys/kernel/random/boot_id");
                read_small("/proc/self/stat");
                fstatat(at, e->d_name, &st, 0);
                snprintf(hidden, sizeof hidden, ".taken-%016llx-%d-%s", (unsigned long long)random_part, (int)getpid(),
                         e->d_name);
            } else {
                snprintf(hidden, sizeof hidden, ".taken-%d-%s", (int)getpid(), e->d_name);
            }
            if (renameat(at, e->d_name, at, hidden) == 0 && (!rules || fstatat(at, hidden, &st, 0) == 0) &&
                unlinkat(at, hidden, 0) == 0) {
                char line[400];
                snprintf(line, sizeof line, "Semaphore %s, exiting with errorlevel %d\r\n", e->d_name,
                         atoi(e->d_name + 7));
                say(line);
                closedir(d);
                return 5;
            }
        }
    closedir(d);
    return lines + (int)exits > 1000000 ? 4 : 1;
}
