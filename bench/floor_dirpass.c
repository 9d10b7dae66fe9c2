/* The floor of a semaphore scan: one raw pass over a directory, getdents64
 * with a large buffer until the end, no matching, no stat.
 *
 *   floor_dirpass DIR SECONDS [PASSES]
 *
 * After one untimed pass (warm cache), repeats open, read to the end, close
 * until SECONDS have passed (one pass at least) and prints
 * "passes N seconds S per_pass_ns X calls C bytes B" (C and B for one pass).
 * Timed over a batch, as Google Benchmark times the program's scan.
 * With PASSES: the real cadence instead, PASSES passes each just after a
 * whole second that the process slept to, each one timed alone, no untimed
 * pass first. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

enum { BUFFER_SIZE = 1 << 20 };
static char buffer[BUFFER_SIZE] __attribute__((aligned(8)));

static double seconds_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

__attribute__((noinline)) static int pass(const char* dir, long* calls, long* bytes) {
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    long n;
    *calls = 0;
    *bytes = 0;
    while ((n = syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) {
        ++*calls;
        *bytes += n;
    }
    close(fd);
    return n < 0 ? -1 : 0;
}

/* Sleeps to just past the next whole second, as the program wakes. */
static void sleep_to_second(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct timespec wake = {now.tv_sec + 1, 1000000L};
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &wake, NULL) != 0) {
    }
}

static int cadence(const char* dir, long passes) {
    long calls = 0, bytes = 0;
    double total = 0;
    for (long i = 0; i < passes; ++i) {
        sleep_to_second();
        const double start = seconds_now();
        if (pass(dir, &calls, &bytes) != 0) {
            perror(dir);
            return 1;
        }
        total += seconds_now() - start;
    }
    printf("passes %ld seconds %.9f per_pass_ns %.1f calls %ld bytes %ld\n", passes, total,
           total / (double)passes * 1e9, calls + 1, bytes);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s DIR SECONDS [PASSES]\n", argv[0]);
        return 2;
    }
    if (argc == 4) return cadence(argv[1], atol(argv[3]) > 0 ? atol(argv[3]) : 1);
    const double budget = atof(argv[2]);
    long calls, bytes;
    if (pass(argv[1], &calls, &bytes) != 0) {
        perror(argv[1]);
        return 1;
    }
    long passes = 0;
    const double start = seconds_now();
    double elapsed;
    do {
        if (pass(argv[1], &calls, &bytes) != 0) {
            perror(argv[1]);
            return 1;
        }
        ++passes;
        elapsed = seconds_now() - start;
    } while (elapsed < budget);
    printf("passes %ld seconds %.9f per_pass_ns %.1f calls %ld bytes %ld\n", passes, elapsed,
           elapsed / (double)passes * 1e9, calls + 1, bytes);
    return 0;
}
