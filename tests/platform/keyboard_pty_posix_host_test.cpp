// The keyboard on a real (pseudo-)terminal: the driver key_echo reads keys
// with the BIOS keyboard service and prints their words; the test types on
// the master side and reads the terminal's modes on the slave side.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Guards against a hanging driver; no test depends on how fast anything is.
constexpr int GUARD_MS = 10000;

struct Lines {
    int fd = -1;
    std::string buffer;
};

// The next line from the driver, "" on end of file or when the guard ran out.
std::string next_line(Lines* in) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GUARD_MS);
    for (;;) {
        const size_t eol = in->buffer.find('\n');
        if (eol != std::string::npos) {
            std::string line = in->buffer.substr(0, eol);
            in->buffer.erase(0, eol + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return "";
        struct pollfd p = {in->fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[256];
        const ssize_t n = read(in->fd, chunk, sizeof chunk);
        if (n <= 0) return "";
        in->buffer.append(chunk, static_cast<size_t>(n));
    }
}

struct Driver {
    pid_t pid = -1;     // the child waited for: the driver, or the job shell around it
    pid_t driver = -1;  // the driver itself
    int master = -1;
    int slave = -1;  // kept here to read the modes
    Lines out;       // the driver's standard output
    Lines status;    // the job shell's reports
    struct termios before {};

    ~Driver() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            if (driver != pid) kill(driver, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {master, slave, out.fd, status.fd})
            if (fd >= 0) close(fd);
    }
};

[[noreturn]] void exec_driver(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KEY_ECHO_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(KEY_ECHO_PATH, argv.data());
    _exit(127);
}

// A job-control shell in miniature: runs the driver as the foreground job
// of the terminal (a process group that is not orphaned, so that a stop
// really stops it) and reports "pid N", "stopped" and "exit STATUS".
[[noreturn]] void job_shell(const std::vector<std::string>& args, int tty, int report) {
    int go[2];
    if (pipe(go) < 0) _exit(126);
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        close(go[1]);
        char c;
        while (read(go[0], &c, 1) < 0 && errno == EINTR) {
        }
        close(go[0]);
        close(tty);
        close(report);
        exec_driver(args);
    }
    setpgid(job, job);
    tcsetpgrp(tty, job);
    close(go[0]);
    close(go[1]);
    dprintf(report, "pid %d\n", static_cast<int>(job));
    for (;;) {
        int s = 0;
        const pid_t r = waitpid(job, &s, WUNTRACED);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) _exit(125);
        if (WIFSTOPPED(s)) {
            dprintf(report, "stopped\n");
            continue;
        }
        dprintf(report, "exit %d\n", s);
        _exit(0);
    }
}

// Starts the driver on a new pseudo-terminal whose modes `setup` may change
// first; standard input is /dev/null, standard output a pipe to the test.
struct Options {
    bool as_job = false;         // under the job shell
    bool ignore_hangup = false;  // started as by nohup
    void (*setup)(struct termios*) = nullptr;
};

void start(Driver* d, const std::vector<std::string>& args, const Options& opt = Options()) {
    ASSERT_EQ(openpty(&d->master, &d->slave, nullptr, nullptr, nullptr), 0) << strerror(errno);
    // Only the test holds the master: closing it hangs the terminal up.
    fcntl(d->master, F_SETFD, FD_CLOEXEC);
    fcntl(d->slave, F_SETFD, FD_CLOEXEC);
    struct termios t;
    ASSERT_EQ(tcgetattr(d->slave, &t), 0);
    if (opt.setup) opt.setup(&t);
    ASSERT_EQ(tcsetattr(d->slave, TCSANOW, &t), 0);
    ASSERT_EQ(tcgetattr(d->slave, &d->before), 0);
    int out[2], report[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    d->pid = fork();
    ASSERT_GE(d->pid, 0);
    if (d->pid == 0) {
        setsid();
        if (ioctl(d->slave, TIOCSCTTY, 0) < 0) _exit(124);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        const struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT ends it without a core file
        if (opt.ignore_hangup) signal(SIGHUP, SIG_IGN);
        if (opt.as_job) {
            const int report_fd = dup(report[1]);
            job_shell(args, d->slave, report_fd);
        }
        exec_driver(args);
    }
    close(out[1]);
    close(report[1]);
    d->out.fd = out[0];
    d->status.fd = report[0];
    d->driver = d->pid;
    if (opt.as_job) {
        const std::string line = next_line(&d->status);
        ASSERT_EQ(line.rfind("pid ", 0), 0u) << line;
        d->driver = static_cast<pid_t>(std::stoi(line.substr(4)));
    }
    ASSERT_EQ(next_line(&d->out), "ready");
}

void type(const Driver& d, const std::string& bytes) {
    ASSERT_EQ(write(d.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

struct termios modes(const Driver& d) {
    struct termios t {};
    EXPECT_EQ(tcgetattr(d.slave, &t), 0);
    return t;
}

testing::AssertionResult same_modes(const struct termios& a, const struct termios& b) {
    if (a.c_iflag != b.c_iflag) return testing::AssertionFailure() << "c_iflag " << a.c_iflag << " vs " << b.c_iflag;
    if (a.c_oflag != b.c_oflag) return testing::AssertionFailure() << "c_oflag " << a.c_oflag << " vs " << b.c_oflag;
    if (a.c_cflag != b.c_cflag) return testing::AssertionFailure() << "c_cflag " << a.c_cflag << " vs " << b.c_cflag;
    if (a.c_lflag != b.c_lflag) return testing::AssertionFailure() << "c_lflag " << a.c_lflag << " vs " << b.c_lflag;
    for (int i = 0; i < NCCS; ++i)
        if (a.c_cc[i] != b.c_cc[i]) return testing::AssertionFailure() << "c_cc[" << i << "]";
    if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b))
        return testing::AssertionFailure() << "speed";
    return testing::AssertionSuccess();
}

bool is_wait_mode(const struct termios& t) { return !(t.c_lflag & (ICANON | ECHO)) && (t.c_lflag & ISIG); }

// Waits (within the guard) until the terminal is in the wait modes.
bool reaches_wait_mode(const Driver& d) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GUARD_MS);
    while (std::chrono::steady_clock::now() < deadline) {
        if (is_wait_mode(modes(d))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The wait status of the child, or -1 (and a failure) when the guard ran out.
int finish(Driver* d) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GUARD_MS);
    while (std::chrono::steady_clock::now() < deadline) {
        int s = 0;
        if (waitpid(d->pid, &s, WNOHANG) == d->pid) {
            d->pid = -1;
            return s;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the driver did not end";
    return -1;
}

struct Keys {
    std::string typed;
    std::vector<std::string> words;  // the lines the driver prints for them
};

void type_and_expect(Driver* d, const std::vector<Keys>& keys) {
    for (const Keys& k : keys) {
        type(*d, k.typed);
        for (const std::string& w : k.words)
            EXPECT_EQ(next_line(&d->out), w) << "after typing " << testing::PrintToString(k.typed);
    }
}

void quit_and_check_modes(Driver* d) {
    type(*d, "\x1bq");
    EXPECT_EQ(next_line(&d->out), "1000");
    const int s = finish(d);
    EXPECT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 0) << "status " << s;
    EXPECT_TRUE(same_modes(modes(*d), d->before));
}

// The same for a driver under job control, which reports its exit on its
// status line before it ends.
void quit_under_job_control(Driver* d) {
    type(*d, "\x1bq");
    EXPECT_EQ(next_line(&d->out), "1000");
    EXPECT_EQ(next_line(&d->status), "exit 0");
    EXPECT_TRUE(same_modes(modes(*d), d->before));
    finish(d);
}

TEST(KeyboardPty, WaitModesKeepSignalsAndOutput) {
    Driver d;
    ASSERT_NO_FATAL_FAILURE(start(&d, {"std", "peek"}));
    const struct termios t = modes(d);
    EXPECT_FALSE(t.c_lflag & ICANON);
    EXPECT_FALSE(t.c_lflag & ECHO);
    EXPECT_TRUE(t.c_lflag & ISIG);
    EXPECT_FALSE(t.c_iflag & (ICRNL | IXON));
    EXPECT_EQ(t.c_oflag, d.before.c_oflag);
    quit_and_check_modes(&d);
}

// Standard input is /dev/null: the keys come from the controlling terminal.
TEST(KeyboardPty, StandardWordsInTheOrderTyped) {
    Driver d;
    ASSERT_NO_FATAL_FAILURE(start(&d, {"std", "peek"}));
    type_and_expect(&d, {
                            {"a", {"1e61"}},
                            {"A", {"1e41"}},
                            {"\x1b[A", {"4800"}},
                            {"\x1bOP", {"3b00"}},
                            {"\x1b[1;5P", {"5e00"}},
                            {"\x1b[24~\r", {"1c0d"}},  // F12 has no standard word: dropped
                            {"\x1b[1;5A"
                             "1",
                             {"0231"}},  // nor Ctrl-Up
                            {"\x1bk", {"2500"}},
                            {"\x1b", {"011b"}},  // a lone ESC, once nothing follows
                            {"\x7f", {"0e08"}},
                            {"xy", {"2d78", "1579"}},
                            {"\x1b[[A", {"3b00"}},
                            {"\x1b[99X"
                             "2",
                             {"0332"}},  // an unknown sequence is dropped whole
                        });
    quit_and_check_modes(&d);
}

TEST(KeyboardPty, EnhancedWordsByWaitingRead) {
    Driver d;
    ASSERT_NO_FATAL_FAILURE(start(&d, {"enh", "read"}));
    type_and_expect(&d, {
                            {"\x1b[23~", {"8500"}},
                            {"\x1b[A", {"48e0"}},
                            {"\x1b[1;5A", {"8de0"}},
                            {"\x1bOM", {"e00d"}},
                            {"\x1b", {"011b"}},
                            {"\x1b\x1b", {"0100"}},
                            {"\x1bz", {"2c00", "shell"}},
                        });
    // Alt-Z ran the interpreter with the modes found at start.
    EXPECT_TRUE(same_modes(modes(d), d.before));
    type(d, "done\n");
    EXPECT_EQ(next_line(&d.out), "shell done");
    EXPECT_EQ(next_line(&d.out), "back");
    ASSERT_TRUE(reaches_wait_mode(d));
    type_and_expect(&d, {{"b", {"3062"}}});
    quit_and_check_modes(&d);
}

// A burst of what a terminal sends besides keys gives no key, and the key
// typed after it in the same burst is the next one read.
TEST(KeyboardPty, AnswersAndReportsGiveNoKey) {
    Driver d;
    ASSERT_NO_FATAL_FAILURE(start(&d, {"std", "peek"}));
    std::string burst;
    for (int i = 0; i < 6; ++i) burst += "\x1b[M !!\x1b[<0;10;20M\x1b[<0;10;20m";
    burst += "\x1b[?62;22c\x1b[>41;390;0c\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b]10;rgb:0/0/0\x07";
    burst += "\x1bP1$r0m\x1b\\\x1b[200~\x1b[201~" + std::string(128, '\xf1');
    type_and_expect(&d, {{burst + "b", {"3062"}}});
    quit_and_check_modes(&d);
}

// Keys typed while the buffer is full are dropped, as the BIOS drops them:
// of 20 typed at once the first 15 are read, and the next key typed is read
// after them.
TEST(KeyboardPty, BufferHoldsFifteenKeys) {
    Driver d;
    ASSERT_NO_FATAL_FAILURE(start(&d, {"std", "read"}));
    // The read waits: so that the 20 keys come at once, it is not reading yet.
    const std::string letters = "abcdefghijklmnopqrst";
    const char* words[] = {"1e61", "3062", "2e63", "2064", "1265", "2166", "2267", "2368",
                           "1769", "246a", "256b", "266c", "326d", "316e", "186f"};
    type(d, letters);
    for (const char* w : words) EXPECT_EQ(next_line(&d.out), w);
    quit_and_check_modes(&d);
}

static void erase_is_backspace(struct termios* t) { t->c_cc[VERASE] = 0x08; }

TEST(KeyboardPty, BackspaceFollowsTheEraseCharacter) {
    Driver d;
    ASSERT_NO_FATAL_FAILURE(start(&d, {"std", "peek"}, {false, false, erase_is_backspace}));
    type_and_expect(&d, {{"\x08", {"0e08"}}, {"\x7f", {"0e7f"}}});
    quit_and_check_modes(&d);
}

// The signals that end the process: the modes come back and the process
// dies by the signal, so that the calling script sees why.
TEST(KeyboardPty, EndingSignalsRestoreTheModes) {
    struct Case {
        int signal;
        const char* typed;  // sent as a key (the terminal raises the signal), or null to kill
    };
    const Case cases[] = {
        {SIGTERM, nullptr}, {SIGHUP, nullptr}, {SIGINT, "\x03"}, {SIGQUIT, "\x1c"}, {SIGINT, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        Driver d;
        ASSERT_NO_FATAL_FAILURE(start(&d, {"std", "peek"}));
        type_and_expect(&d, {{"a", {"1e61"}}});
        ASSERT_TRUE(is_wait_mode(modes(d)));
        if (c.typed) {
            type(d, c.typed);
        } else {
            kill(d.pid, c.signal);
        }
        const int s = finish(&d);
        EXPECT_TRUE(WIFSIGNALED(s) && WTERMSIG(s) == c.signal) << "status " << s;
        EXPECT_TRUE(same_modes(modes(d), d.before));
    }
}

// Ctrl-Z restores the modes and really stops; the continue re-enters them.
TEST(KeyboardPty, SuspendRestoresAndResumeReenters) {
    Driver d;
    ASSERT_NO_FATAL_FAILURE(start(&d, {"std", "peek"}, {true}));
    type_and_expect(&d, {{"a", {"1e61"}}});
    type(d, "\x1a");
    ASSERT_EQ(next_line(&d.status), "stopped");
    EXPECT_TRUE(same_modes(modes(d), d.before));
    kill(d.driver, SIGCONT);
    ASSERT_TRUE(reaches_wait_mode(d));
    type_and_expect(&d, {{"b", {"3062"}}});
    quit_under_job_control(&d);
}

// A stop that cannot be caught leaves the modes to the shell, which puts
// its own back; the continue sets the wait modes again.
TEST(KeyboardPty, ContinueAfterUncaughtStopReenters) {
    Driver d;
    ASSERT_NO_FATAL_FAILURE(start(&d, {"std", "peek"}, {true}));
    kill(d.driver, SIGSTOP);
    ASSERT_EQ(next_line(&d.status), "stopped");
    ASSERT_EQ(tcsetattr(d.slave, TCSANOW, &d.before), 0);
    kill(d.driver, SIGCONT);
    ASSERT_TRUE(reaches_wait_mode(d));
    type_and_expect(&d, {{"b", {"3062"}}});
    quit_under_job_control(&d);
}

// A process group with no shell to continue it is not stopped: the keyboard
// goes on in the wait modes.
TEST(KeyboardPty, SuspendWithoutJobControlGoesOn) {
    Driver d;
    ASSERT_NO_FATAL_FAILURE(start(&d, {"std", "peek"}));
    type(d, "\x1a");
    type_and_expect(&d, {{"b", {"3062"}}});
    EXPECT_TRUE(is_wait_mode(modes(d)));
    quit_and_check_modes(&d);
}

// A hang-up that does not end the process ends the waiting read with 0
// instead of a busy loop on the dead terminal.
TEST(KeyboardPty, HangupEndsTheWaitingRead) {
    Driver d;
    ASSERT_NO_FATAL_FAILURE(start(&d, {"std", "read"}, {false, true}));
    type_and_expect(&d, {{"a", {"1e61"}}});
    close(d.master);
    d.master = -1;
    EXPECT_EQ(next_line(&d.out), "0000");
    const int s = finish(&d);
    EXPECT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 3) << "status " << s;
}

// No controlling terminal (a service, cron, CI): peeks find no key, the read
// gives 0 at once, and nothing fails.
TEST(KeyboardPty, NoTerminalMeansNoKeys) {
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    Driver d;
    d.pid = fork();
    ASSERT_GE(d.pid, 0);
    if (d.pid == 0) {
        setsid();
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        exec_driver({"std", "probe"});
    }
    close(out[1]);
    d.driver = d.pid;
    d.out.fd = out[0];
    for (int i = 0; i < 3; ++i) EXPECT_EQ(next_line(&d.out), "peek empty 0000");
    EXPECT_EQ(next_line(&d.out), "read 0000");
    const int s = finish(&d);
    EXPECT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 0) << "status " << s;
}

}  // namespace
