#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include "platform/dos_console.h"
#include "platform/posix/host/terminal.h"

// The console is a display: a device that takes no bytes (a pipe nobody
// reads, a stalled ssh session or serial line) must not stop the clock, the
// events or the keys. Each write waits at most WRITE_BOUND_MS for the device;
// what it has not taken by then is dropped. Inherited descriptors keep their
// file status flags (standard output is shared with the calling shell), so
// the wait is a poll for room, and a timer of the program's own whose signal
// cuts short a write that blocks. The caller's interval timer (an alarm a
// script armed before it started the program) is never touched.

namespace {

constexpr long WRITE_BOUND_MS = 200;

volatile sig_atomic_t bound_reached = 0;

void on_bound(int) { bound_reached = 1; }

long long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A real-time signal that nothing else in the program uses and that a caller
// has no reason to send. Its disposition is set for one write only and put
// back afterwards, so the shell of Alt-Z inherits it as found.
int bound_signal() { return SIGRTMIN + 3; }

// The timer, made at the first guarded write. It is directed at the thread
// that writes, so that no other thread takes its signal.
timer_t bound_timer;
int timer_state = 0;  // 0 not made yet, 1 made, -1 none to be had

bool have_timer() {
    if (timer_state != 0) return timer_state > 0;
    struct sigevent ev {};
    ev.sigev_signo = bound_signal();
#ifdef SIGEV_THREAD_ID  // Linux: the thread is named by its id
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
#else
    ev.sigev_notify = SIGEV_SIGNAL;
#endif
    timer_state = timer_create(CLOCK_MONOTONIC, &ev, &bound_timer) == 0 ? 1 : -1;
    return timer_state > 0;
}

struct Bound {
    struct sigaction old_action;
    bool was_blocked;
    bool armed;
};

// Caught without SA_RESTART (so a blocked write returns early) and not
// blocked, for the one write. Without a timer the poll alone bounds the wait.
void arm(Bound* b) {
    b->armed = have_timer();
    bound_reached = 0;
    if (!b->armed) return;
    const int sig = bound_signal();
    struct sigaction sa {};
    sa.sa_handler = on_bound;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, &b->old_action);
    sigset_t only, old;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, &old);
    b->was_blocked = sigismember(&old, sig) == 1;
    struct itimerspec t {};
    t.it_value.tv_nsec = WRITE_BOUND_MS * 1000000L;
    timer_settime(bound_timer, 0, &t, nullptr);
}

void disarm(const Bound* b) {
    if (!b->armed) return;
    const struct itimerspec off {};
    timer_settime(bound_timer, 0, &off, nullptr);
    const int sig = bound_signal();
    if (b->was_blocked) {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        sigprocmask(SIG_BLOCK, &only, nullptr);
    }
    sigaction(sig, &b->old_action, nullptr);
}

enum DeviceKind { DEVICE_UNKNOWN, DEVICE_FILE, DEVICE_PIPE, DEVICE_OTHER };

// What standard output is does not change while the program runs: asked once.
DeviceKind kind_of(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return DEVICE_OTHER;
    // The null device takes every byte at once, as a file does: a script
    // that sends the screen's text there pays for no guard.
    if (S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3))) return DEVICE_FILE;
    if (S_ISFIFO(st.st_mode)) return DEVICE_PIPE;
    return DEVICE_OTHER;
}

// A descriptor of the program's own that never blocks (the terminal's):
// written as it takes the bytes, with poll waiting for room up to the bound.
void write_nonblocking(int fd, const char* bytes, unsigned n) {
    const long long deadline = now_ms() + WRITE_BOUND_MS;
    while (n > 0) {
        const ssize_t w = write(fd, bytes, n);
        if (w > 0) {
            bytes += w;
            n -= static_cast<unsigned>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (!(w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) return;
        const long long left = deadline - now_ms();
        if (left <= 0) return;
        struct pollfd p = {fd, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) return;
    }
}

// Writes the bytes as the device takes them, within the bound. A pipe takes
// a text of up to PIPE_BUF bytes whole or not at all, so it is written at
// once (into a page that still has room, too, which poll would not show);
// any other device is written once poll shows room, so that a text is not
// begun where nothing can follow. A write interrupted by a signal or cut
// short goes on within the bound; a failing one (closed output, full disk,
// a hung-up terminal) drops the rest.
void write_guarded(int fd, const char* bytes, unsigned n, bool is_pipe) {
    bool room = is_pipe;
    Bound bound;
    arm(&bound);
    const long long deadline = now_ms() + WRITE_BOUND_MS;
    while (n > 0 && !bound_reached) {
        const long long left = deadline - now_ms();
        if (left <= 0) break;
        if (!room) {
            struct pollfd p = {fd, POLLOUT, 0};
            const int ready = poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0 || !(p.revents & POLLOUT)) break;
        }
        const ssize_t w = write(fd, bytes, n);
        if (w > 0) {
            bytes += w;
            n -= static_cast<unsigned>(w);
            room = is_pipe;
        } else if (w < 0 && errno == EINTR) {
            // the bound, or another signal: the loop condition tells
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            room = false;  // non-blocking (made so by the caller): wait for room
        } else {
            break;
        }
    }
    disarm(&bound);
}

// An ordinary file never holds a write up; a pipe with a free page takes a
// text of up to PIPE_BUF bytes at once. Only a device that may block pays
// for the guard of the bound.
void write_inherited(int fd, DeviceKind kind, const char* bytes, unsigned n) {
    if (kind == DEVICE_FILE) {
        while (n > 0) {
            const ssize_t w = write(fd, bytes, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return;
            bytes += w;
            n -= static_cast<unsigned>(w);
        }
        return;
    }
    if (kind == DEVICE_PIPE && n <= PIPE_BUF) {
        struct pollfd p = {fd, POLLOUT, 0};
        if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) {
            const ssize_t w = write(fd, bytes, n);
            if (w == static_cast<ssize_t>(n)) return;
            if (w > 0) {
                bytes += w;
                n -= static_cast<unsigned>(w);
            } else if (!(w < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))) {
                return;
            }
        }
    }
    write_guarded(fd, bytes, n, kind == DEVICE_PIPE);
}

// The screen is the controlling terminal, whatever standard output is; a
// process without one writes the screen's text to standard output. Asked
// before each write: a job started in the background takes the terminal's
// output side once it is in the foreground, and a terminal that went away
// takes nothing.
int screen_fd() {
    static int to_terminal = -1;
    const int fd = posix_terminal_screen();
    if (to_terminal < 0) to_terminal = fd >= 0;
    return to_terminal ? fd : STDOUT_FILENO;
}

void write_stdout(const char* bytes, unsigned n) {
    static DeviceKind kind = DEVICE_UNKNOWN;
    if (kind == DEVICE_UNKNOWN) kind = kind_of(STDOUT_FILENO);
    write_inherited(STDOUT_FILENO, kind, bytes, n);
}

void write_screen(const char* bytes, unsigned n) {
    const int fd = screen_fd();
    if (n == 0 || fd < 0) return;
    if (fd == STDOUT_FILENO)
        write_stdout(bytes, n);
    else
        write_nonblocking(fd, bytes, n);
}

}  // namespace

void dos_char_output(const char* bytes, unsigned n) {
    // Standard output that is the terminal itself is the screen's device,
    // written through the terminal's own descriptor.
    static int is_screen = -1;
    if (is_screen < 0) is_screen = posix_terminal_is_screen(STDOUT_FILENO);
    if (is_screen && posix_terminal_screen() >= 0) {
        write_screen(bytes, n);
        return;
    }
    if (n > 0) write_stdout(bytes, n);
}

void bios_teletype_output(const char* bytes, unsigned n, uint8_t) { write_screen(bytes, n); }

void dos_fast_console_output(const char* bytes, unsigned n) { write_screen(bytes, n); }

// A terminal has one page.
uint8_t bios_video_page() { return 0; }

// Terminals honour C1 both bare and as U+0080-U+009F in UTF-8.
bool dos_console_c1_controls() { return true; }
