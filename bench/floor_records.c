/* The floor of the next-event search: the event file read in 64 KiB blocks
 * and a tight loop over its 22-byte records doing the cheapest check that
 * still chooses one (the kind byte, then one comparison of the time bytes).
 *
 *   floor_records FILE SECONDS
 *
 * After one untimed pass (warm cache), repeats open, read to the end, close
 * until SECONDS have passed (one pass at least) and prints
 * "passes N seconds S per_pass_ns X records R chosen K". */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { RECORD = 22, BLOCK = 65536 };
static unsigned char buffer[BLOCK + RECORD];

static double seconds_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* The record number of the earliest 'X' record by its hour and minute bytes.
 * Kept out of line so that a profile can single it out. */
__attribute__((noinline)) static long pass(const char* path, long* records) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -2;
    long number = 0, chosen = -1;
    unsigned best = 0xFFFF, have = 0;
    ssize_t n;
    while ((n = read(fd, buffer + have, BLOCK)) > 0) {
        have += (unsigned)n;
        unsigned used = 0;
        for (; have - used >= RECORD; used += RECORD, ++number) {
            const unsigned char* r = buffer + used;
            if (r[0] != 'X') continue;
            const unsigned key = (unsigned)r[3] << 8 | r[4];
            if (key < best) {
                best = key;
                chosen = number;
            }
        }
        memmove(buffer, buffer + used, have - used);
        have -= used;
    }
    close(fd);
    *records = number;
    return n < 0 ? -2 : chosen;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s FILE SECONDS\n", argv[0]);
        return 2;
    }
    const double budget = atof(argv[2]);
    long records, chosen = pass(argv[1], &records);
    if (chosen == -2) {
        perror(argv[1]);
        return 1;
    }
    long passes = 0;
    const double start = seconds_now();
    double elapsed;
    do {
        chosen = pass(argv[1], &records);
        if (chosen == -2) {
            perror(argv[1]);
            return 1;
        }
        ++passes;
        elapsed = seconds_now() - start;
    } while (elapsed < budget);
    printf("passes %ld seconds %.9f per_pass_ns %.1f records %ld chosen %ld\n", passes, elapsed,
           elapsed / (double)passes * 1e9, records, chosen);
    return 0;
}
