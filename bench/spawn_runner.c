/* The start-up runner: spawns each subject of a plan in turn, round after
 * round (the order turned each round, so a disturbance hits every subject
 * alike), each the same way: posix_spawn in a session of its own, the
 * pseudo-terminal given as its standard input and controlling terminal, its
 * standard output and error a pipe read to the end. Each run is timed from
 * just before the spawn to wait4 returning, by CLOCK_MONOTONIC, so the
 * figures hold no interpreter's cost. A subject's `touch` file is made
 * before each of its runs (not timed).
 *
 *   spawn_runner PLAN > RESULTS
 *
 * PLAN, one directive a line: "tty PATH", "rounds N", then per subject
 * "subject NAME STATUS", "touch PATH" (optional), "env K=V" and "arg A"
 * lines (the full environment and argument vector), "end". RESULTS: a line
 * a run, "NAME WALL_NS USER_US SYSTEM_US MINOR_FAULTS STATUS". */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { SUBJECTS = 16, ITEMS = 64, LINE = 4096 };

struct subject {
    char name[64];
    int status;
    char* touch;
    char* env[ITEMS + 1];
    char* argv[ITEMS + 1];
    int envc, argc;
};

static struct subject subjects[SUBJECTS];
static int count;

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void die(const char* what) {
    fprintf(stderr, "spawn_runner: %s: %s\n", what, strerror(errno));
    exit(2);
}

static void run(const struct subject* s, const char* tty) {
    if (s->touch) {
        int fd = open(s->touch, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) die(s->touch);
        close(fd);
    }
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) die("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t at;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&at);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSID);
    if (tty) posix_spawn_file_actions_addopen(&fa, 0, tty, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    posix_spawn_file_actions_adddup2(&fa, p[1], 2);
    const long long t0 = now_ns();
    pid_t pid;
    if ((errno = posix_spawn(&pid, s->argv[0], &fa, &at, s->argv, s->env)) != 0) die(s->argv[0]);
    close(p[1]);
    char buf[65536];
    while (read(p[0], buf, sizeof buf) > 0) {
    }
    int status;
    struct rusage ru;
    while (wait4(pid, &status, 0, &ru) < 0)
        if (errno != EINTR) die("wait4");
    const long long t1 = now_ns();
    close(p[0]);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    printf("%s %lld %ld %ld %ld %d\n", s->name, t1 - t0, ru.ru_utime.tv_sec * 1000000L + ru.ru_utime.tv_usec,
           ru.ru_stime.tv_sec * 1000000L + ru.ru_stime.tv_usec, ru.ru_minflt, status);
    if (status != s->status) {
        fprintf(stderr, "spawn_runner: %s ended with status %d, not %d\n", s->name, status, s->status);
        exit(1);
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: spawn_runner PLAN\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "r");
    if (!f) die(argv[1]);
    char line[LINE];
    char* tty = NULL;
    int rounds = 1;
    struct subject* s = NULL;
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\n")] = '\0';
        char* value = strchr(line, ' ');
        if (value) *value++ = '\0';
        if (!value) value = line + strlen(line);
        if (strcmp(line, "tty") == 0) {
            tty = strdup(value);
        } else if (strcmp(line, "rounds") == 0) {
            rounds = atoi(value);
        } else if (strcmp(line, "subject") == 0 && count < SUBJECTS) {
            s = &subjects[count++];
            if (sscanf(value, "%63s %d", s->name, &s->status) != 2) die("subject NAME STATUS");
        } else if (s && strcmp(line, "touch") == 0) {
            s->touch = strdup(value);
        } else if (s && strcmp(line, "env") == 0 && s->envc < ITEMS) {
            s->env[s->envc++] = strdup(value);
        } else if (s && strcmp(line, "arg") == 0 && s->argc < ITEMS) {
            s->argv[s->argc++] = strdup(value);
        } else if (strcmp(line, "end") == 0) {
            s = NULL;
        }
    }
    fclose(f);
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < count; ++i) run(&subjects[(r + i) % count], tty);
    return 0;
}
