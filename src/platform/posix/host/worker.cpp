// The worker on POSIX: the protocol of platform/common/worker_protocol.h
// with a helper process (helper_process.h) at the other end of a pair of
// connected stream sockets: one descriptor a side, where two pipes would
// take two, and a send to a side that is gone fails with EPIPE instead of
// raising SIGPIPE. The program waits for the helper with poll, bounded;
// the helper waits for the program in a plain receive, and ends when the
// program's end is closed.
#include <errno.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include "platform/common/worker_protocol.h"
#include "platform/dos_worker.h"
#include "platform/posix/host/helper_process.h"

namespace {

HelperProcess helper{-1, 0};

int end_of(WorkerSide side) { return side == WORKER_PROGRAM ? helper.program_end : helper_process_end(); }

// The program waits for each job it hands over, so the helper runs it best
// on the program's processor: woken there, it takes the processor the
// waiting program leaves, where one elsewhere would first have to be woken
// from idle (most of a short job's time, in a virtual machine above all).
// Set again only when the program has moved, or the helper is new; where a
// processor can't be named, the helper runs where the system puts it.
void follow_the_program() {
#ifdef __linux__
    static pid_t followed_pid = 0;
    static int followed_cpu = -1;
    if (helper.pid <= 0) return;
    const int cpu = sched_getcpu();
    if (cpu < 0 || (cpu == followed_cpu && helper.pid == followed_pid)) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    const bool set = sched_setaffinity(helper.pid, sizeof one, &one) == 0;
    followed_pid = set ? helper.pid : 0;
    followed_cpu = set ? cpu : -1;
#endif
}

}  // namespace

bool worker_channel_start() { return helper_process_start(&helper); }

bool worker_channel_send(WorkerSide from, const void* bytes, unsigned size) {
    // The socket's buffer holds far more than one message, and the program
    // sends only to a helper that waits for it (a job, an answer): no send
    // of the program's waits on the helper.
    const int fd = end_of(from);
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<unsigned>(n);
    }
    return true;
}

int worker_channel_receive(WorkerSide at, void* bytes, unsigned size, unsigned ms) {
    const int fd = end_of(at);
    if (ms != WORKER_FOREVER) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, ms > INT_MAX ? INT_MAX : static_cast<int>(ms)) <= 0) return 0;  // none in time, or a signal
    }
    const ssize_t n = recv(fd, bytes, size, ms == WORKER_FOREVER ? 0 : MSG_DONTWAIT);
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    return -1;
}

void worker_channel_lost() {
    if (helper.program_end >= 0) close(helper.program_end);
    helper = HelperProcess{-1, 0};
}

bool worker_channel_on_helper() { return helper_process_end() >= 0; }

void worker_channel_end() { _exit(0); }

unsigned long long worker_channel_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<unsigned long long>(t.tv_sec) * 1000ULL +
           static_cast<unsigned long long>(t.tv_nsec) / 1000000ULL;
}

int dos_worker_post(DosWork work, const void* arg, unsigned size) {
    follow_the_program();
    const int posted = worker_post(work, arg, size);
    follow_the_program();  // a helper this post started
    return posted;
}

int dos_worker_wait(unsigned ms) { return worker_wait(ms); }

void dos_worker_call(DosWork call, void* arg, unsigned size) { worker_call(call, arg, size); }

void dos_worker_note(DosWork call, const void* arg, unsigned size) { worker_note(call, arg, size); }

pid_t posix_worker_helper() { return helper.pid; }

void posix_worker_forget() {
    worker_channel_lost();
    worker_protocol_reset();
}
