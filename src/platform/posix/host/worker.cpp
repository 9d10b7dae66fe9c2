// The worker on POSIX: one pthread, started at the first job and kept; the
// hand-off is one mutex and two condition variables on the monotonic clock.
// Each side signals after letting go of the mutex, so the side it wakes
// does not wake only to wait for the mutex again.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>

#include "platform/dos_worker.h"

#include <cstring>

namespace {

struct Slot {
    DosWork work;
    void* arg;
    bool pending;  // handed over, not yet taken
    bool done;     // run, not yet seen by the hander
};

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t to_worker;   // a job, or the answer to a call
pthread_cond_t to_program;  // a call, or a job done
pthread_t worker;
bool started = false;
bool out = false;  // a job posted and not yet seen back
Slot job, call;

void* run(void*) {
    for (;;) {
        pthread_mutex_lock(&lock);
        while (!job.pending) pthread_cond_wait(&to_worker, &lock);
        job.pending = false;
        pthread_mutex_unlock(&lock);
        job.work(job.arg);
        pthread_mutex_lock(&lock);
        job.done = true;
        pthread_mutex_unlock(&lock);
        pthread_cond_signal(&to_program);
    }
}

// The program's breaks, alarms and job-control signals stay with its own
// thread: one taken here would end the process past a held break, or miss
// the write that an alarm bounds.
bool start() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&to_worker, &attr);
    pthread_cond_init(&to_program, &attr);
    pthread_condattr_destroy(&attr);
    sigset_t all;
    sigfillset(&all);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
    // The thread is made with its mask: no changes of the program's own.
    pthread_attr_t thread;
    pthread_attr_init(&thread);
    pthread_attr_setsigmask_np(&thread, &all);
    started = pthread_create(&worker, &thread, run, nullptr) == 0;
    pthread_attr_destroy(&thread);
#else
    sigset_t old;
    pthread_sigmask(SIG_SETMASK, &all, &old);
    started = pthread_create(&worker, nullptr, run, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
#endif
    return started;
}

bool on_worker() { return started && pthread_equal(pthread_self(), worker); }

timespec deadline_after(unsigned ms) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
    return t;
}

// The program's thread waits for the job it hands over, so the worker runs
// it best on the same processor: woken there, it takes the processor the
// waiting thread leaves, where one elsewhere would first have to be woken
// from idle (most of a short job's time, in a virtual machine above all).
// Asked again only when the program's thread has moved; where a processor
// can't be named, the worker runs where the system puts it.
void follow_the_program() {
#ifdef __linux__
    static int followed = -1;
    const int cpu = sched_getcpu();
    if (cpu < 0 || cpu == followed) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    followed = pthread_setaffinity_np(worker, sizeof one, &one) == 0 ? cpu : -1;
#endif
}

}  // namespace

unsigned char job_arg[DOS_WORKER_ARG_MAX];


int dos_worker_post(DosWork work, const void* given, unsigned size) {
    if (out || size > sizeof job_arg) return -1;
    if (size) std::memcpy(job_arg, given, size);
    void* arg = job_arg;
    if (!started && !start()) {
        work(arg);
        return 0;
    }
    follow_the_program();
    pthread_mutex_lock(&lock);
    job = Slot{work, arg, true, false};
    out = true;
    pthread_mutex_unlock(&lock);
    pthread_cond_signal(&to_worker);
    return 0;
}

int dos_worker_wait(unsigned ms) {
    if (!out) return 1;
    const timespec deadline = deadline_after(ms);
    pthread_mutex_lock(&lock);
    for (;;) {
        if (call.pending) {
            call.pending = false;
            pthread_mutex_unlock(&lock);
            call.work(call.arg);
            pthread_mutex_lock(&lock);
            call.done = true;
            pthread_mutex_unlock(&lock);
            pthread_cond_signal(&to_worker);
            pthread_mutex_lock(&lock);
            continue;
        }
        if (job.done) {
            job.done = false;
            out = false;
            pthread_mutex_unlock(&lock);
            return 1;
        }
        if (pthread_cond_timedwait(&to_program, &lock, &deadline) != 0 && !call.pending && !job.done) {
            pthread_mutex_unlock(&lock);
            return 0;
        }
    }
}

void dos_worker_note(DosWork work, const void* given, unsigned size) {
    unsigned char copy[DOS_WORKER_ARG_MAX];
    if (size > sizeof copy) return;
    if (size) std::memcpy(copy, given, size);
    dos_worker_call(work, copy, size);
}

void dos_worker_call(DosWork work, void* arg, unsigned) {
    if (!on_worker()) {
        work(arg);
        return;
    }
    pthread_mutex_lock(&lock);
    call = Slot{work, arg, true, false};
    pthread_mutex_unlock(&lock);
    pthread_cond_signal(&to_program);
    pthread_mutex_lock(&lock);
    while (!call.done) pthread_cond_wait(&to_worker, &lock);
    call.done = false;
    pthread_mutex_unlock(&lock);
}
