// The POSIX helper is a process of its own: the job runs there, its calls
// in the program. It is no child of the program's, keeps nothing of the
// program's open, takes none of the terminal's signals and ends when the
// program is gone; a job that waits for ever, even in the kernel on a file
// system that does not answer, does not hold up the program's exit.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/dos_worker.h"
#include "platform/posix/host/helper_process.h"
#include "platform/stalling_fs_posix.h"
#include "support/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// What a job saw of itself, told to the program by a call.
struct Self {
    pid_t pid;
    pid_t parent;
    int open[8];  // its open descriptors, the first eight
    int open_count;
    bool standard_null;   // 0, 1 and 2 the null device
    bool channel_socket;  // 3 a socket
};

Self self;
pid_t call_pid = 0;

void take_self(void* arg) {
    std::memcpy(&self, arg, sizeof self);
    call_pid = getpid();
}

bool is_null(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
}

void tell_self(void*) {
    Self s{};
    s.pid = getpid();
    s.parent = getppid();
    for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1 && s.open_count++ < 8) s.open[s.open_count - 1] = fd;
    s.standard_null = is_null(0) && is_null(1) && is_null(2);
    struct stat st;
    s.channel_socket = fstat(3, &st) == 0 && S_ISSOCK(st.st_mode);
    dos_worker_call(take_self, &s, sizeof s);
}

// Waits for the job a pass at a time, as the wait loop does, for at most
// `seconds`: whether it came back.
bool back_within(int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (dos_worker_wait(100) == 0)
        if (Clock::now() > deadline) return false;
    return true;
}

Self ask_self() {
    self = Self{};
    EXPECT_EQ(dos_worker_post(tell_self, nullptr, 0), 0);
    EXPECT_TRUE(back_within(10)) << "the job did not come back";
    return self;
}

char state_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t name_end = all.rfind(')');
    return name_end != std::string::npos && name_end + 2 < all.size() ? all[name_end + 2] : '?';
}

// Gone, or a zombie its new parent has not reaped yet.
bool ended(pid_t pid) { return (kill(pid, 0) != 0 && errno == ESRCH) || state_of(pid) == 'Z'; }

bool ended_within(pid_t pid, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!ended(pid)) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The child's exit status, waited for at most `seconds`; -1 when it did not end.
int exit_within(pid_t child, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status;
        if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (Clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A job that tells the program it has begun, waits until a writer has
// opened the FIFO `path` and let go of it, then makes a call, and makes the
// file `after` only where that call returned.
struct FifoJob {
    char path[256];
    char after[256];
};

bool job_begun = false;  // in the program's copy, where the note runs

void begun(void*) { job_begun = true; }

void answer_nothing(void*) {}

void wait_on_fifo(void* arg) {
    const FifoJob* f = static_cast<const FifoJob*>(arg);
    dos_worker_note(begun, nullptr, 0);
    const int fd = open(f->path, O_RDONLY | O_CLOEXEC);
    char c;
    while (fd >= 0 && read(fd, &c, 1) > 0) {
    }
    if (fd >= 0) close(fd);
    dos_worker_call(answer_nothing, nullptr, 0);
    if (FILE* m = std::fopen(f->after, "w")) std::fclose(m);
}

// The job of wait_on_fifo let go on: false when it was never there to read.
bool release(const std::string& fifo) {
    for (int tries = 0; tries < 500; ++tries) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void forever(void*) {
    for (;;) pause();
}

// A child process that stands for the program: a helper of its own, none
// inherited. It says its helper's id on `to_test`, posts `work` (with
// `arg`), waits until the job has begun (its calls unanswered from then
// on) or until it is back, then for a byte on `from_test`, and ends with 7.
struct Program {
    pid_t pid;
    pid_t helper;
    int to_test[2];
    int from_test[2];
};

enum Until { UNTIL_BEGUN, UNTIL_BACK };

void start_program(Program* p, DosWork work, const void* arg, unsigned size, Until until) {
    ASSERT_EQ(pipe2(p->to_test, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(p->from_test, O_CLOEXEC), 0);
    p->pid = fork();
    if (p->pid == 0) {
        posix_worker_forget();
        job_begun = false;
        if (dos_worker_post(work, arg, size) != 0) _exit(1);
        const pid_t helper = posix_worker_helper();
        if (write(p->to_test[1], &helper, sizeof helper) != static_cast<ssize_t>(sizeof helper)) _exit(1);
        if (until == UNTIL_BACK)
            while (dos_worker_wait(100) == 0) {
            }
        while (until == UNTIL_BEGUN && !job_begun)
            if (dos_worker_wait(100) == 1) _exit(2);
        char go;
        if (read(p->from_test[0], &go, 1) != 1) _exit(3);
        _exit(7);
    }
    close(p->to_test[1]);
    close(p->from_test[0]);
    p->helper = 0;
    struct pollfd f = {p->to_test[0], POLLIN, 0};
    ASSERT_EQ(poll(&f, 1, 10000), 1);
    ASSERT_EQ(read(p->to_test[0], &p->helper, sizeof p->helper), static_cast<ssize_t>(sizeof p->helper));
    ASSERT_GT(p->helper, 0);
}

// Lets the program end, and the time until waitpid sees its end.
int end_program(Program* p, double* seconds) {
    const auto asked = Clock::now();
    const char go = 'g';
    EXPECT_EQ(write(p->from_test[1], &go, 1), 1);
    const int code = exit_within(p->pid, 10);
    *seconds = std::chrono::duration<double>(Clock::now() - asked).count();
    close(p->to_test[0]);
    close(p->from_test[1]);
    return code;
}

FifoJob fifo_job(const scratch::Dir& dir) {
    FifoJob f{};
    std::snprintf(f.path, sizeof f.path, "%s", (dir / "fifo").c_str());
    std::snprintf(f.after, sizeof f.after, "%s", (dir / "after-the-call").c_str());
    EXPECT_EQ(mkfifo(f.path, 0600), 0);
    return f;
}

class WorkerPosixHost : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(back_within(10)); }
};

}  // namespace

TEST_F(WorkerPosixHost, TheJobRunsInAProcessOfItsOwnAndItsCallsInTheProgram) {
    const Self s = ask_self();
    EXPECT_NE(s.pid, 0);
    EXPECT_NE(s.pid, getpid());
    EXPECT_EQ(s.pid, posix_worker_helper());
    EXPECT_EQ(call_pid, getpid());
    EXPECT_EQ(ask_self().pid, s.pid) << "one helper for job after job";
}

TEST_F(WorkerPosixHost, StartingTheHelperLeavesTheProgramsSignalsAndChildrenAsTheyWere) {
    // A child of the program's own, ended before the helper starts: its
    // status is the program's to collect.
    const pid_t own = fork();
    if (own == 0) _exit(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    struct sigaction before[NSIG] = {}, after[NSIG] = {};
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, nullptr, &before[sig]);
    sigset_t mask_before, mask_after;
    sigprocmask(SIG_BLOCK, nullptr, &mask_before);

    posix_worker_forget();
    const Self s = ask_self();
    EXPECT_NE(s.parent, getpid()) << "the helper is a child of the program's";

    for (int sig = 1; sig < NSIG; ++sig) {
        sigaction(sig, nullptr, &after[sig]);
        EXPECT_EQ(after[sig].sa_handler, before[sig].sa_handler) << "signal " << sig;
        EXPECT_EQ(after[sig].sa_flags, before[sig].sa_flags) << "signal " << sig;
    }
    sigprocmask(SIG_BLOCK, nullptr, &mask_after);
    for (int sig = 1; sig < NSIG; ++sig)
        EXPECT_EQ(sigismember(&mask_after, sig), sigismember(&mask_before, sig)) << "signal " << sig;
    int status = 0;
    EXPECT_EQ(waitpid(own, &status, 0), own);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5);
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "a zombie left to the program";
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(WorkerPosixHost, NothingOfTheProgramsStaysOpenInTheHelper) {
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok() && dir.write("held"));
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);  // inheritable, as a script's pipe is
    const int file = open((dir / "held").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    posix_worker_forget();
    const Self s = ask_self();
    EXPECT_EQ(s.open_count, 4);
    for (int i = 0; i < s.open_count && i < 8; ++i) EXPECT_EQ(s.open[i], i);
    EXPECT_TRUE(s.standard_null) << "standard input, output and error are not the null device";
    EXPECT_TRUE(s.channel_socket);
    // Nobody else holds the pipe: its reader sees its end.
    close(pipe_ends[1]);
    struct pollfd p = {pipe_ends[0], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    close(pipe_ends[0]);
    close(file);
}

TEST_F(WorkerPosixHost, TheTerminalsSignalsLeaveTheHelperAsItIs) {
    const pid_t helper = ask_self().pid;
    ASSERT_GT(helper, 0);
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(sig);
        ASSERT_EQ(kill(helper, sig), 0);
        EXPECT_EQ(ask_self().pid, helper);
    }
}

TEST_F(WorkerPosixHost, AHelperKilledMidJobGivesTheJobBackAndTheNextJobANewOne) {
    ASSERT_EQ(dos_worker_post(forever, nullptr, 0), 0);
    const pid_t helper = posix_worker_helper();
    ASSERT_GT(helper, 0);
    EXPECT_EQ(dos_worker_wait(10), 0);
    ASSERT_EQ(kill(helper, SIGKILL), 0);
    EXPECT_TRUE(back_within(10)) << "the job of a helper gone is not given back";
    const pid_t next = ask_self().pid;
    EXPECT_NE(next, helper);
    EXPECT_NE(next, 0);
    EXPECT_TRUE(ended_within(helper, 10));
}

TEST_F(WorkerPosixHost, TheHelperEndsWhenTheProgramIsGone) {
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok());
    const FifoJob f = fifo_job(dir);
    {
        SCOPED_TRACE("waiting for a job");
        Program p;
        start_program(&p, wait_on_fifo, &f, sizeof f, UNTIL_BACK);
        ASSERT_TRUE(release(f.path));
        double seconds;
        ASSERT_EQ(end_program(&p, &seconds), 7);
        EXPECT_TRUE(ended_within(p.helper, 10));
        EXPECT_TRUE(std::ifstream(f.after).good()) << "the job before the end did not run whole";
        std::remove(f.after);
    }
    {
        // A wait that a signal ends: the helper ends with the program, and
        // its job takes no further step (nothing it does then would reach
        // the program).
        SCOPED_TRACE("in a job");
        Program p;
        start_program(&p, wait_on_fifo, &f, sizeof f, UNTIL_BEGUN);
        double seconds;
        ASSERT_EQ(end_program(&p, &seconds), 7);
        EXPECT_TRUE(ended_within(p.helper, 10)) << "the helper outlived the program in its job";
        EXPECT_FALSE(std::ifstream(f.after).good()) << "the job went on after the program's end";
    }
}

TEST_F(WorkerPosixHost, AJobThatWaitsForEverDoesNotHoldUpTheProgramsExit) {
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok());
    const FifoJob f = fifo_job(dir);
    Program p;
    start_program(&p, wait_on_fifo, &f, sizeof f, UNTIL_BEGUN);
    double seconds;
    EXPECT_EQ(end_program(&p, &seconds), 7);
    EXPECT_LT(seconds, 2.0);
    EXPECT_TRUE(ended_within(p.helper, 10));
}

namespace {

struct StatJob {
    char path[256];
};

void stat_in_mount(void* arg) {
    dos_worker_note(begun, nullptr, 0);
    struct stat st;
    stat(static_cast<const StatJob*>(arg)->path, &st);
}

}  // namespace

TEST_F(WorkerPosixHost, AJobWaitingInTheKernelOnAStalledMountDoesNotHoldUpTheProgramsExit) {
    // A FUSE request that its server has taken waits where no signal
    // reaches it: a thread of the program's waiting there would keep the
    // process, and its exit status, until the answer.
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok());
    StallingFs fs(dir / "stalled");
    if (!fs.why_not().empty()) GTEST_SKIP() << fs.why_not();
    fs.stall();
    StatJob job{};
    std::snprintf(job.path, sizeof job.path, "%s", (dir / "stalled/x").c_str());
    Program p;
    start_program(&p, stat_in_mount, &job, sizeof job, UNTIL_BEGUN);
    ASSERT_EQ(fs.wait_stalled(), "stalled\n");
    double seconds;
    EXPECT_EQ(end_program(&p, &seconds), 7);
    EXPECT_LT(seconds, 2.0);
    EXPECT_FALSE(ended(p.helper));
    fs.answer();
    EXPECT_TRUE(ended_within(p.helper, 10)) << "the helper outlives the answer";
}
