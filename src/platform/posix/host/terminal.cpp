#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/host/keyboard_tty.h"
#include "platform/posix/host/terminal.h"

// One owner of the terminal's modes for both of its users. The keyboard
// takes non-canonical, no-echo input; ISIG stays on, so Ctrl-C, Ctrl-\ and
// Ctrl-Z keep their meaning. The screen takes the output side: OPOST off, as
// the console writes its own CR LF and a driver's ONLCR would double the CR.
// Whichever side comes first (the banner comes before the first key call)
// captures the modes found at start. Every way out puts them back: exit,
// the signals that end the process (which then die by that signal), a stop
// (which then really stops; the continue re-enters the program's modes)
// and the shell key. The signal handlers share the state below; the main
// path changes it with those signals blocked.

namespace {

int tty_fd = -2;  // -2: not opened yet; -1: no terminal to use
bool have_modes = false;
struct termios saved_modes;                // found at the first entry in the foreground
volatile sig_atomic_t modes_set = 0;       // the program's modes are on the terminal
volatile sig_atomic_t released = 0;        // given back: in a shell, or after exit
volatile sig_atomic_t keyboard_taken = 0;  // the input side is the program's
volatile sig_atomic_t screen_taken = 0;    // the output side is the program's

const int fatal_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void block_handled(sigset_t* old) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : fatal_signals) sigaddset(&set, sig);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    sigprocmask(SIG_BLOCK, &set, old);
}

void unblock_handled(const sigset_t* old) { sigprocmask(SIG_SETMASK, old, nullptr); }

// Everything from here to the handlers is async-signal-safe.

bool in_foreground() {
    const pid_t group = tcgetpgrp(tty_fd);
    return group != -1 && group == getpgrp();
}

// With SIGTTOU blocked, so that putting the modes back from the background
// goes through instead of stopping the process.
void set_modes(const struct termios* modes) {
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    while (tcsetattr(tty_fd, TCSANOW, modes) < 0 && errno == EINTR) {
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The modes found at start with the changes of each side taken.
void program_modes(struct termios* t) {
    *t = saved_modes;
    if (keyboard_taken) {
        // Enter arrives as CR and Ctrl-J as LF; Ctrl-S and Ctrl-Q are keys,
        // not flow control; all eight bits pass.
        t->c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
        t->c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
        // One byte ends a read; the descriptor is non-blocking, so an empty
        // buffer reads as EAGAIN and a hang-up as end of file.
        t->c_cc[VMIN] = 1;
        t->c_cc[VTIME] = 0;
    }
    // Only OPOST: the other output flags stay as found and act again once
    // the modes are back.
    if (screen_taken) t->c_oflag &= ~static_cast<tcflag_t>(OPOST);
}

void leave_program_modes() {
    if (!modes_set) return;
    modes_set = 0;
    set_modes(&saved_modes);
}

// Only in the foreground: a background process must not change the modes
// of the job that has the terminal. Set even when modes_set says so: after
// a stop by SIGSTOP the shell may have put its own modes on the terminal.
void enter_program_modes() {
    if (tty_fd < 0 || !have_modes || released || !(keyboard_taken || screen_taken) || !in_foreground()) return;
    struct termios t;
    program_modes(&t);
    modes_set = 1;
    set_modes(&t);
}

void on_fatal(int sig) {
    leave_program_modes();
    // SA_RESETHAND gave back the default action and SA_NODEFER left the
    // signal unblocked: the process ends by it, as the caller expects.
    raise(sig);
}

void on_stop(int) {
    const int saved_errno = errno;
    leave_program_modes();
    struct sigaction dfl {
    }, mine{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &mine);
    sigset_t tstp, old;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    raise(SIGTSTP);                         // pending while this handler runs
    sigprocmask(SIG_UNBLOCK, &tstp, &old);  // stops here until continued
    sigprocmask(SIG_SETMASK, &old, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    // Also when no stop took place (an orphaned process group is not stopped).
    enter_program_modes();
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    enter_program_modes();
    errno = saved_errno;
}

// A signal that the caller ignores stays ignored (nohup, background jobs).
void install(int sig, void (*handler)(int), int flags) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) < 0) return;
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    for (int other : fatal_signals) sigaddset(&sa.sa_mask, other);
    sigaddset(&sa.sa_mask, SIGTSTP);
    sigaddset(&sa.sa_mask, SIGCONT);
    sigdelset(&sa.sa_mask, sig);
    sigaction(sig, &sa, nullptr);
}

void restore_at_exit() { posix_terminal_restore(); }

void open_terminal() {
    tty_fd = -1;
    // The controlling terminal, whatever standard input and output are.
    // Non-blocking: an empty keyboard reads as EAGAIN, and a screen that
    // takes no more bytes is waited for within a bound, not for ever.
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    if (!isatty(fd)) {
        close(fd);
        return;
    }
    tty_fd = fd;
    for (int sig : fatal_signals) install(sig, on_fatal, SA_RESETHAND | SA_NODEFER);
    install(SIGTSTP, on_stop, SA_RESTART);
    install(SIGCONT, on_continue, SA_RESTART);
    atexit(restore_at_exit);
}

// Takes one side (`side` is keyboard_taken or screen_taken): captures the
// modes at the first take in the foreground and puts the program's modes on
// the terminal. False when the modes can't be read.
bool take(volatile sig_atomic_t* side) {
    if (*side && modes_set) return true;
    if (!in_foreground()) return have_modes;
    sigset_t old;
    block_handled(&old);
    if (!have_modes && tcgetattr(tty_fd, &saved_modes) == 0) have_modes = true;
    if (have_modes) {
        *side = 1;
        enter_program_modes();
    }
    unblock_handled(&old);
    return have_modes;
}

}  // namespace

int kbd_tty_ready() {
    if (tty_fd == -2) open_terminal();
    if (tty_fd < 0 || !in_foreground()) return -1;
    if (!take(&keyboard_taken)) {
        kbd_tty_gone();
        return -1;
    }
    return tty_fd;
}

namespace {

// The idle wait's answer, while it is fresh: a peek within this many
// milliseconds of a wait that found the terminal quiet trusts it.
constexpr long long QUIET_FRESH_MS = 10;
bool quiet_seen = false;
long long quiet_at_ms = 0;

long long monotonic_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int kbd_tty_idle_fd() { return tty_fd >= 0 && keyboard_taken && modes_set ? tty_fd : -1; }

void kbd_tty_idle_seen(bool input) {
    quiet_seen = !input;
    if (quiet_seen) quiet_at_ms = monotonic_ms();
}

bool kbd_tty_maybe_input() {
    if (tty_fd == -2) return true;  // not opened yet: the full path opens it
    if (tty_fd < 0) return false;
    if (!keyboard_taken || !modes_set) return true;
    const bool quiet = quiet_seen && monotonic_ms() - quiet_at_ms <= QUIET_FRESH_MS;
    quiet_seen = false;
    if (quiet) return false;
    struct pollfd p = {tty_fd, POLLIN, 0};
    return poll(&p, 1, 0) != 0;  // input, a hang-up or an error: the full path decides
}

void kbd_tty_gone() {
    if (tty_fd < 0) return;
    sigset_t old;
    block_handled(&old);
    released = 1;
    leave_program_modes();
    const int fd = tty_fd;
    tty_fd = -1;
    close(fd);
    unblock_handled(&old);
}

unsigned char kbd_tty_erase() { return have_modes ? static_cast<unsigned char>(saved_modes.c_cc[VERASE]) : 0x7F; }

int posix_terminal_screen() {
    if (tty_fd == -2) open_terminal();
    if (tty_fd < 0) return -1;
    // A background job writes as it did (the terminal's TOSTOP decides),
    // with the modes left to the foreground job.
    take(&screen_taken);
    return tty_fd;
}

// A session has one controlling terminal, and a terminal controls one
// session: a terminal that controls ours is the one /dev/tty opens.
bool posix_terminal_is_screen(int fd) {
    if (!isatty(fd)) return false;
    const pid_t session = tcgetsid(fd);
    return session != -1 && session == getsid(0);
}

void posix_terminal_restore() {
    if (tty_fd < 0) return;
    sigset_t old;
    block_handled(&old);
    released = 1;
    leave_program_modes();
    unblock_handled(&old);
}

void posix_terminal_reenter() {
    if (tty_fd < 0) return;
    sigset_t old;
    block_handled(&old);
    released = 0;
    enter_program_modes();
    unblock_handled(&old);
}
