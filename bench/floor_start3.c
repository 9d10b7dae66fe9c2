/* The same-work floor of a start-up to the exit: what tarvik does from its
 * start to the exit on an FD exit semaphore present at its start, done the
 * plainest way a C program can: the settings file read and split into
 * lines, SETUP.FD read whole with its two CRC-32s (slicing by eight), the
 * event file read in 64 KiB blocks with its records looked at, one listing
 * of the semaphore directory, the semaphore taken by a rename and a
 * deletion, the program's lines written. Dynamic C library, like tarvik.
 *
 *   floor_start3 SETTINGS SETUP.FD EVENTFILE SEMAPHORE_DIR   (ends with 5) */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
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

static ssize_t read_all(const char* path, unsigned char* buf, size_t size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t n = read(fd, buf, size);
    close(fd);
    return n;
}

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    static unsigned char buf[65536];
    printf("\r\nTarvik 1.11 - Task 1\r\n\r\n");
    fflush(stdout);
    ssize_t n = read_all(argv[1], buf, sizeof buf);
    int lines = 0;
    for (ssize_t i = 0; i < n; ++i) lines += buf[i] == '\n';
    make_table();
    n = read_all(argv[2], buf, sizeof buf);
    if (n < 64) return 3;
    volatile uint32_t crcs = crc32(0xFFFFFFFFu, buf + 16, (size_t)n - 32) ^ crc32(0xFFFFFFFFu, buf, (size_t)n - 4);
    (void)crcs;
    int fd = open(argv[3], O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 3;
    unsigned exits = 0;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i + 22 <= n; i += 22) exits += buf[i] == 'X';
    close(fd);
    printf("Next event: -1, errorlevel  10, at 700101 00:00\r\nWaiting for semaphore or event\r\n");
    fflush(stdout);
    DIR* d = opendir(argv[4]);
    if (!d) return 3;
    int dfd = dirfd(d);
    struct dirent* e;
    while ((e = readdir(d)))
        if (strncasecmp(e->d_name, "FDXIT1.", 7) == 0) {
            char hidden[300];
            snprintf(hidden, sizeof hidden, ".taken-%d-%s", (int)getpid(), e->d_name);
            if (renameat(dfd, e->d_name, dfd, hidden) == 0 && unlinkat(dfd, hidden, 0) == 0) {
                printf("Semaphore %s, exiting with errorlevel %d\r\n", e->d_name, atoi(e->d_name + 7));
                fflush(stdout);
                closedir(d);
                return 5;
            }
        }
    closedir(d);
    return lines + (int)exits > 1000000 ? 4 : 1;
}
