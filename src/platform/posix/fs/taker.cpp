// This process as a taker of found entries, and whether another taker of
// this machine still runs (platform/host_take.h).
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/host_take.h"

namespace {

// Up to size-1 bytes of a small file, as a string: its length, or 0.
size_t read_small(const char* path, char* out, size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ssize_t n;
    do n = read(fd, out, size - 1);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n <= 0) return 0;
    out[n] = '\0';
    return static_cast<size_t>(n);
}

// The machine is what its installation made once: the machine id, which
// stays through a change of host name and through every reboot, so that a
// leftover from before a power loss is still this machine's afterwards.
// Where there is none, the host name. A clone that kept its original's id
// counts as that machine: its leftovers may then be handed back while a
// taker there is between its two steps, which that taker survives (see
// take_owner_state); two ids for one machine would lose a semaphore.
uint32_t machine_hash() {
    char id[256];
    size_t n = read_small("/etc/machine-id", id, sizeof id);
    if (n == 0) n = read_small("/var/lib/dbus/machine-id", id, sizeof id);
    if (n == 0 && gethostname(id, sizeof id - 1) == 0) {
        id[sizeof id - 1] = '\0';
        n = std::strlen(id);
    }
    while (n > 0 && (id[n - 1] == '\n' || id[n - 1] == ' ')) --n;
    return taken_hash(id, n);
}

// A process's start: its start time in clock ticks since boot (field 22 of
// /proc/<pid>/stat) with the boot's own id, so that neither a later process
// given the same id nor one of a later boot that started at the same tick
// is taken for it. False where /proc can't tell; a zombie has ended.
bool process_start(uint32_t pid, uint32_t* start, bool* ended) {
    static char boot[64];
    static size_t boot_length = read_small("/proc/sys/kernel/random/boot_id", boot, sizeof boot);
    char path[48], stat[1024];
    std::snprintf(path, sizeof path, "/proc/%lu/stat", static_cast<unsigned long>(pid));
    const size_t n = read_small(path, stat, sizeof stat);
    // The command name in parentheses may hold anything: the fields follow its last ')'.
    const char* p = n ? std::strrchr(stat, ')') : nullptr;
    if (!p || p[1] != ' ' || !p[2]) return false;
    p += 2;
    *ended = *p == 'Z' || *p == 'X' || *p == 'x';
    for (int field = 3; field < 22; ++field) {
        p = std::strchr(p, ' ');
        if (!p) return false;
        ++p;
    }
    const char* end = std::strchr(p, ' ');
    const size_t digits = end ? static_cast<size_t>(end - p) : std::strlen(p);
    *start = taken_hash(p, digits, taken_hash(boot, boot_length));
    return true;
}

TakenTaker make_self() {
    TakenTaker self{'p', machine_hash(), static_cast<uint32_t>(getpid()), 0};
    bool ended = false;
    if (!process_start(self.process, &self.start, &ended)) self.start = 0;
    return self;
}

}  // namespace

const TakenTaker& take_self() {
    static const TakenTaker self = make_self();
    return self;
}

int take_owner_state(uint32_t process, uint32_t start) {
    if (process == 0 || process > 0x7FFFFFFFu) return TAKE_OWNER_UNKNOWN;
    uint32_t now_start = 0;
    bool ended = false;
    if (process_start(process, &now_start, &ended))
        return ended || now_start != start ? TAKE_OWNER_GONE : TAKE_OWNER_RUNS;
    // No /proc to tell: only a process id that is free for certain is gone.
    if (kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH) return TAKE_OWNER_GONE;
    return TAKE_OWNER_UNKNOWN;
}

// The kernel's random bits; without them (an old kernel, a seccomp filter)
// the clocks, the process and a counter, hashed: a name that exists already
// is only tried again with another.
uint64_t take_nonce() {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
    static uint32_t counter = 0;
    struct timespec real {
    }, mono{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    const uint32_t mix[] = {static_cast<uint32_t>(real.tv_nsec), static_cast<uint32_t>(real.tv_sec),
                            static_cast<uint32_t>(mono.tv_nsec), static_cast<uint32_t>(getpid()), ++counter};
    const uint32_t low = taken_hash(mix, sizeof mix);
    return static_cast<uint64_t>(taken_hash(mix, sizeof mix, low)) << 32 | low;
}
