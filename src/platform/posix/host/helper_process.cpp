// A process and not a thread: a thread that waits in the kernel on a file
// system that does not answer (a FUSE request that its server has taken, a
// hard NFS mount, a device that hangs) sleeps where no signal reaches it,
// and keeps the whole process, and with it the exit status that the batch
// file waits for. A helper of its own keeps only itself.
#include "platform/posix/host/helper_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/common/worker_protocol.h"

namespace {

int helper_end = -1;

// The program's handlers act on its state (its terminal, its exit): in
// the helper none runs, and what ends a process ends it. The terminal's
// signals go to the whole foreground process group, the helper with the
// program: a break or a stop is the program's to act on, not the helper's,
// whose work would be lost for nothing. SIGPIPE: a send to a program that
// is gone fails, and the helper ends all the same.
void take_signals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &action, nullptr);  // those that can't be set stay
    action.sa_handler = SIG_IGN;
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGPIPE}) sigaction(sig, &action, nullptr);
}

void close_from(int first) {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
    long last = sysconf(_SC_OPEN_MAX);
    if (last < 0 || last > (1L << 20)) last = 1L << 20;
    for (long fd = first; fd < last; ++fd) close(static_cast<int>(fd));
}

// Of what the program had open, only the channel stays, as descriptor 3.
// Any other would keep what it stands for open as long as the helper
// lives, which may be for ever: a pipe whose reader (a script, a test)
// waits for its end, the terminal, and the event file with the locks of its
// open file description (OFD locks and flock belong to the description and
// go with its last descriptor, not with the program). Standard input,
// output and error are the null device: the helper reads and writes nothing
// but the channel.
bool keep_only(int end) {
    const int channel = fcntl(end, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (channel < 0 || null < 0) return false;
    for (int fd = 0; fd <= 2; ++fd)
        if (fd != null && dup2(null, fd) < 0) return false;
    if (channel != 3 && dup2(channel, 3) < 0) return false;
    close_from(4);
    helper_end = 3;
    return true;
}

// The program gone (its end of the channel closed), the helper ends at the
// first moment the kernel lets it: before the next step of its job. A take
// whose rename a hung server answers after the program was killed then
// leaves the hidden name, which the next start gives back, instead of
// deleting a semaphore whose errorlevel nobody will see. Data from the
// program (an answer, a job) raises the signal too, and is left alone.
void on_channel(int) {
    struct pollfd p = {helper_end, POLLRDHUP, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) _exit(0);
}

bool end_with_the_program() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_channel;
    action.sa_flags = SA_RESTART;
    const int flags = fcntl(helper_end, F_GETFL);
    return sigaction(SIGIO, &action, nullptr) == 0 && fcntl(helper_end, F_SETOWN, getpid()) == 0 && flags >= 0 &&
           fcntl(helper_end, F_SETFL, flags | O_ASYNC) == 0;
}

[[noreturn]] void become_helper(int end) {
    take_signals();
    // Who it is, first, and all the program waits for: letting go of the
    // inherited descriptors can itself wait on a file system (a FUSE
    // server is asked at every close), which the program must not.
    const pid_t me = getpid();
    if (send(end, &me, sizeof me, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof me) || !keep_only(end) ||
        !end_with_the_program())
        _exit(0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    worker_serve();
}

}  // namespace

bool helper_process_start(HelperProcess* started) {
    // Close-on-exec: a shell of Alt-Z, and what it runs, must not hold the
    // channel open, or the helper would outlive the program.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    // The program has one thread, so its copy finds every lock of the C
    // library free. No signal is taken in a copy before it has let go of the
    // program's handlers; the program's own mask comes back as it was.
    sigset_t all, mask;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &mask);
    const pid_t middle = fork();
    if (middle == 0) {
        // Its parent ends at once, so the helper is no child of the
        // program's: no zombie for it to reap, nothing for its waitpid of
        // the shell to meet.
        if (fork() == 0) become_helper(ends[1]);
        _exit(0);
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    close(ends[1]);
    if (middle < 0) {
        close(ends[0]);
        return false;
    }
    // Reaped here and now (already, where SIGCHLD is ignored).
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The helper's process id, or the end of the channel where there is none.
    pid_t pid = 0;
    ssize_t n;
    while ((n = recv(ends[0], &pid, sizeof pid, MSG_WAITALL)) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(sizeof pid)) {
        close(ends[0]);
        return false;
    }
    started->program_end = ends[0];
    started->pid = pid;
    return true;
}

int helper_process_end() { return helper_end; }
