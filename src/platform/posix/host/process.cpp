#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "platform/dos_process.h"
#include "platform/posix/host/terminal.h"

namespace {

char program_path[4096];

bool is_executable_file(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

// DOS hands over the full path; here argv[0] when it holds "/" (it may be
// relative, and a link stays the link), else a shell found a bare name on
// PATH, so look it up the same way.
void find_program(const char* argv0) {
    snprintf(program_path, sizeof program_path, "%s", argv0 ? argv0 : "");
    if (!argv0 || strchr(argv0, '/')) return;
    const char* path = getenv("PATH");
    if (!path) return;
    char candidate[sizeof program_path];
    for (const char* p = path;; ++p) {
        const char* end = strchr(p, ':');
        const size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
        const int n = len == 0 ? snprintf(candidate, sizeof candidate, "./%s", argv0)
                               : snprintf(candidate, sizeof candidate, "%.*s/%s", static_cast<int>(len), p, argv0);
        if (n > 0 && static_cast<size_t>(n) < sizeof candidate && is_executable_file(candidate)) {
            snprintf(program_path, sizeof program_path, "%s", candidate);
            return;
        }
        if (!end) return;
        p = end;
    }
}

}  // namespace

void dos_set_args(int argc, char** argv) {
    // A closed standard output must make writes fail, not end the program.
    signal(SIGPIPE, SIG_IGN);
    find_program(argc > 0 ? argv[0] : nullptr);
}

const char* dos_program_path() { return program_path; }

// The uname sysname ("Linux").
const char* dos_platform_name() {
    static struct utsname host;
    if (!host.sysname[0] && uname(&host) != 0) return "POSIX";
    return host.sysname;
}

const char* dos_shell_fallback() { return "else SHELL, else /bin/sh"; }

const char* dos_manual_place() { return "man tarvik"; }

void dos_run_shell(const char* comspec) {
    // The interpreter: COMSPEC, else the user's SHELL, else /bin/sh, started
    // interactively with no arguments (a POSIX shell has no "/c" tail).
    const char* shell = comspec;
    if (!shell || !*shell) shell = getenv("SHELL");
    if (!shell || !*shell) shell = "/bin/sh";

    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    posix_terminal_restore();

    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        // The operator's shell talks on the terminal, not into the log that
        // standard output or error may be redirected to.
        const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
        if (tty >= 0) {
            for (int fd = 0; fd <= 2; ++fd) dup2(tty, fd);
            if (tty > 2) close(tty);
        }
        char* const argv[] = {const_cast<char*>(shell), nullptr};
        execvp(shell, argv);
        _exit(127);  // names no program: nothing runs
    }
    if (pid > 0) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    posix_terminal_reenter();
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
}

namespace {

// Ctrl-C, Ctrl-\ and the signals that end the process: SIGINT, SIGTERM,
// SIGHUP, SIGQUIT.
sigset_t break_signals() {
    sigset_t set;
    sigemptyset(&set);
    const int breaks[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int sig : breaks) sigaddset(&set, sig);
    return set;
}

}  // namespace

void dos_hold_breaks() {
    // Held, not ignored: they stay pending, and _exit discards them.
    const sigset_t set = break_signals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void dos_release_breaks() {
    const sigset_t set = break_signals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void dos_exit(int code) {
    posix_terminal_restore();
    _exit(code & 0xFF);
}
