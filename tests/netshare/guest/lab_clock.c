/* lab-clock: the two-machine test's hold on a guest's clock.
 *   lab-clock step MICROSECONDS   steps the system clock by that much at once
 *                                 (a slew would take seconds per millisecond)
 *   lab-clock at SECONDS PATH     at that moment of the system clock (seconds
 *                                 since 1970, with a fraction) creates PATH,
 *                                 and prints when it was made
 * so that the host can set the machines' offsets and make a file appear at
 * the moment the tasks scan, by the guest's own clock rather than across a
 * serial console of varying delay. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timex.h>
#include <time.h>
#include <unistd.h>

static int step(const char* text) {
    char* end;
    long long us = strtoll(text, &end, 10);
    if (*end) return fprintf(stderr, "lab-clock: not a number: %s\n", text), 2;
    struct timex t;
    memset(&t, 0, sizeof t);
    /* In microseconds (ADJ_MICRO): with nanoseconds the kernel would go on
     * reporting the time's fraction in them, and the host reads adjtimex's
     * tv_usec as microseconds. The offset as seconds and a part in [0, 1e6). */
    t.modes = ADJ_SETOFFSET | ADJ_MICRO;
    t.time.tv_sec = us / 1000000LL;
    t.time.tv_usec = us % 1000000LL;
    if (t.time.tv_usec < 0) {
        t.time.tv_usec += 1000000LL;
        t.time.tv_sec -= 1;
    }
    if (clock_adjtime(CLOCK_REALTIME, &t) < 0) return perror("lab-clock: clock_adjtime"), 1;
    return 0;
}

static int at(const char* when, const char* path) {
    char* end;
    double seconds = strtod(when, &end);
    if (*end || seconds <= 0) return fprintf(stderr, "lab-clock: not a time: %s\n", when), 2;
    struct timespec target;
    target.tv_sec = (time_t)seconds;
    target.tv_nsec = (long)((seconds - (double)target.tv_sec) * 1e9);
    int r;
    while ((r = clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &target, NULL)) == EINTR) {
    }
    if (r != 0) return fprintf(stderr, "lab-clock: clock_nanosleep: %s\n", strerror(r)), 1;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    struct timespec made;
    clock_gettime(CLOCK_REALTIME, &made);
    if (fd < 0) return perror(path), 1;
    close(fd);
    printf("made %lld.%06ld\n", (long long)made.tv_sec, made.tv_nsec / 1000);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "step") == 0) return step(argv[2]);
    if (argc == 4 && strcmp(argv[1], "at") == 0) return at(argv[2], argv[3]);
    fprintf(stderr, "usage: lab-clock step MICROSECONDS | lab-clock at SECONDS PATH\n");
    return 2;
}
