// The worker on Windows: one thread (CreateThread), started at the first job
// and kept; the hand-off is one SRW lock and two condition variables.
#include <windows.h>

#include <cstring>

#include "platform/dos_worker.h"

namespace {

struct Slot {
    DosWork work;
    void* arg;
    bool pending;  // handed over, not yet taken
    bool done;     // run, not yet seen by the hander
};

SRWLOCK lock = SRWLOCK_INIT;
CONDITION_VARIABLE to_worker = CONDITION_VARIABLE_INIT;   // a job, or the answer to a call
CONDITION_VARIABLE to_program = CONDITION_VARIABLE_INIT;  // a call, or a job done
DWORD worker_id = 0;
bool started = false;
bool out = false;  // a job posted and not yet seen back
Slot job, call;
unsigned char job_arg[DOS_WORKER_ARG_MAX];  // the posted job's copy of its argument

DWORD WINAPI run(void*) {
    AcquireSRWLockExclusive(&lock);
    for (;;) {
        while (!job.pending) SleepConditionVariableSRW(&to_worker, &lock, INFINITE, 0);
        job.pending = false;
        ReleaseSRWLockExclusive(&lock);
        job.work(job.arg);
        AcquireSRWLockExclusive(&lock);
        job.done = true;
        WakeConditionVariable(&to_program);
    }
}

bool start() {
    const HANDLE h = CreateThread(nullptr, 0, run, nullptr, 0, &worker_id);
    if (!h) return false;
    CloseHandle(h);
    started = true;
    return true;
}

bool on_worker() { return started && GetCurrentThreadId() == worker_id; }

}  // namespace

bool dos_worker_needed(const char*) { return true; }

int dos_worker_post(DosWork work, const void* given, unsigned size) {
    if (out || size > sizeof job_arg) return -1;
    if (size) std::memcpy(job_arg, given, size);
    void* arg = job_arg;
    if (!started && !start()) {
        work(arg);
        return 0;
    }
    AcquireSRWLockExclusive(&lock);
    job = Slot{work, arg, true, false};
    out = true;
    WakeConditionVariable(&to_worker);
    ReleaseSRWLockExclusive(&lock);
    return 0;
}

int dos_worker_wait(unsigned ms) {
    if (!out) return 1;
    const ULONGLONG deadline = GetTickCount64() + ms;
    AcquireSRWLockExclusive(&lock);
    for (;;) {
        if (call.pending) {
            call.pending = false;
            ReleaseSRWLockExclusive(&lock);
            call.work(call.arg);
            AcquireSRWLockExclusive(&lock);
            call.done = true;
            WakeConditionVariable(&to_worker);
            continue;
        }
        if (job.done) {
            job.done = false;
            out = false;
            ReleaseSRWLockExclusive(&lock);
            return 1;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            ReleaseSRWLockExclusive(&lock);
            return 0;
        }
        SleepConditionVariableSRW(&to_program, &lock, static_cast<DWORD>(deadline - now), 0);
    }
}

// The job waits while the call runs: the program's thread reads and writes
// the argument where the job keeps it.
void dos_worker_call(DosWork work, void* arg, unsigned) {
    if (!on_worker()) {
        work(arg);
        return;
    }
    AcquireSRWLockExclusive(&lock);
    call = Slot{work, arg, true, false};
    WakeConditionVariable(&to_program);
    while (!call.done) SleepConditionVariableSRW(&to_worker, &lock, INFINITE, 0);
    call.done = false;
    ReleaseSRWLockExclusive(&lock);
}

void dos_worker_note(DosWork work, const void* given, unsigned size) {
    unsigned char copy[DOS_WORKER_ARG_MAX];
    if (size > sizeof copy) return;
    if (size) std::memcpy(copy, given, size);
    dos_worker_call(work, copy, size);
}
