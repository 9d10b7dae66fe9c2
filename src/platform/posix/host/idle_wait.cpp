// The idle wait: a poll of the keyboard's terminal, the directory watch and
// the system clock's watch, for as long as the loop has nothing to do.
#include <errno.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "platform/dos_process.h"
#include "platform/posix/host/idle_watch.h"
#include "platform/posix/host/keyboard_tty.h"

namespace {

constexpr long long NS = 1000000000LL;
// Just past the second: the clock read then shows the new one.
constexpr long long PAST_NS = 1000000LL;

// The system clock's watch: a timer on the real-time clock, set far ahead,
// that a change of the clock (settimeofday, clock_settime, an NTP step)
// ends at once.
int clock_fd = -1;
constexpr time_t FAR_AHEAD = 7258118400;  // 2200-01-01

void arm_clock_watch() {
    struct itimerspec far {};
    far.it_value.tv_sec = FAR_AHEAD;
    if (timerfd_settime(clock_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) == 0) return;
    close(clock_fd);
    clock_fd = -1;
}

// The clock was changed (the read says so) or the timer ran out: watched again.
void clock_watch_seen() {
    uint64_t expirations;
    while (read(clock_fd, &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
    arm_clock_watch();
}

long long realtime_ns() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * NS + now.tv_nsec;
}

void sleep_ns(long long ns) {
    if (ns <= 0) return;
    struct timespec rest = {static_cast<time_t>(ns / NS), static_cast<long>(ns % NS)};
    nanosleep(&rest, nullptr);
}

// From now to just past the `seconds`-th whole second of the clock.
long long rest_ns(unsigned seconds) { return (seconds - 1) * NS + (NS - realtime_ns() % NS) + PAST_NS; }

}  // namespace

// The clock's watch is a descriptor: made at start-up, before the
// descriptors left for the wait are made sure of.
void dos_idle_prepare() {
    if (clock_fd >= 0) return;
    clock_fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (clock_fd >= 0) arm_clock_watch();
}

int dos_idle_wait(unsigned seconds) {
    // Relative waits, so that a clock moved meanwhile without the watch
    // costs at most the wait; the keyboard's terminal is watched meanwhile,
    // so that the peek after it needs no poll. A key that comes first waits
    // in the terminal for the end of its second, as it would.
    if (seconds < 1) seconds = 1;
    const long long rest = rest_ns(seconds);
    struct pollfd p[3];
    nfds_t n = 0;
    const int tty = kbd_tty_idle_fd();
    const int notices = posix_notify_fd();
    if (tty >= 0) p[n++] = {tty, POLLIN, 0};
    if (notices >= 0) p[n++] = {notices, POLLIN, 0};
    if (seconds > 1 && clock_fd >= 0) p[n++] = {clock_fd, POLLIN, 0};
    if (n == 0) {
        sleep_ns(rest);
        return 1;
    }
    // In whole milliseconds, rounded up: poll is the wait that a clock
    // sped up for tests follows, too.
    const int r = poll(p, n, static_cast<int>((rest + 999999LL) / 1000000LL));
    bool input = false, notice = false;
    for (nfds_t i = 0; i < n; ++i) {
        if (!p[i].revents) continue;
        if (p[i].fd == tty) input = true;
        if (p[i].fd == notices) notice = true;
        if (p[i].fd == clock_fd) clock_watch_seen();
    }
    if (tty >= 0) kbd_tty_idle_seen(input);
    if (notice) posix_notify_drain();
    if (r <= 0 || !input || notice) return 1;  // the time, a signal, the clock changed, a notice
    // Input (or a hang-up) first: the rest of its second without the terminal.
    sleep_ns(rest_ns(1));
    return 1;
}

int dos_release_time_slice() { return dos_idle_wait(1); }
