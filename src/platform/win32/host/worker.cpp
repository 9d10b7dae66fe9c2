// The worker on Windows: the protocol of platform/common/worker_protocol.h
// with a thread of the program's as the helper (CreateThread), started at
// the first job and kept, and the channel a mailbox in memory: a ring of
// bytes each way under one SRW lock, a condition variable for each ring's
// bytes and one for its room. A thread and not a process: a copy of the
// program can't be made on Windows, and ExitProcess ends the process with
// its threads; a request that a thread waits in on a network redirector
// keeps the process object only until the redirector completes or cancels
// it.
#include <windows.h>

#include "platform/common/worker_protocol.h"
#include "platform/dos_worker.h"

namespace {

// Room for a whole message and more: a send waits for room only while the
// helper's notes come faster than the program takes them.
enum : unsigned { RING_SIZE = 32768 };

struct Ring {
    unsigned char bytes[RING_SIZE];
    unsigned head, count;
    CONDITION_VARIABLE data, room;
};

SRWLOCK lock = SRWLOCK_INIT;
Ring rings[2];        // by the side that receives
bool closed = false;  // the program let the helper go: its next send or receive ends it
HANDLE thread = nullptr;
thread_local bool on_helper = false;

Ring& to(WorkerSide side) { return rings[side]; }
WorkerSide other(WorkerSide side) { return side == WORKER_PROGRAM ? WORKER_HELPER : WORKER_PROGRAM; }

DWORD WINAPI run(void*) {
    on_helper = true;
    worker_serve();
}

}  // namespace

bool worker_channel_start() {
    // A helper let go (the channel not to be trusted) may still be in its
    // job: a new one would share its state. The job then runs here.
    if (thread) {
        if (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0) return false;
        CloseHandle(thread);
        thread = nullptr;
    }
    for (Ring& r : rings) {
        r.head = r.count = 0;
        InitializeConditionVariable(&r.data);
        InitializeConditionVariable(&r.room);
    }
    closed = false;
    thread = CreateThread(nullptr, 0, run, nullptr, 0, nullptr);
    return thread != nullptr;
}

bool worker_channel_send(WorkerSide from, const void* bytes, unsigned size) {
    Ring& r = to(other(from));
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    AcquireSRWLockExclusive(&lock);
    while (size > 0 && !closed) {
        if (r.count == RING_SIZE) {
            WakeConditionVariable(&r.data);
            SleepConditionVariableSRW(&r.room, &lock, INFINITE, 0);
            continue;
        }
        unsigned n = RING_SIZE - r.count;
        if (n > size) n = size;
        for (unsigned i = 0; i < n; ++i) r.bytes[(r.head + r.count + i) % RING_SIZE] = p[i];
        r.count += n;
        p += n;
        size -= n;
    }
    const bool sent = !closed;
    ReleaseSRWLockExclusive(&lock);
    // Woken after the lock is let go, so that the receiver does not wake
    // only to wait for the lock.
    WakeConditionVariable(&r.data);
    return sent;
}

int worker_channel_receive(WorkerSide at, void* bytes, unsigned size, unsigned ms) {
    Ring& r = to(at);
    const ULONGLONG deadline = GetTickCount64() + ms;
    AcquireSRWLockExclusive(&lock);
    while (r.count == 0 && !closed) {
        const ULONGLONG now = GetTickCount64();
        if (ms != WORKER_FOREVER && now >= deadline) break;
        SleepConditionVariableSRW(&r.data, &lock, ms == WORKER_FOREVER ? INFINITE : static_cast<DWORD>(deadline - now),
                                  0);
    }
    unsigned n = r.count < size ? r.count : size;
    const int got = r.count == 0 && closed ? -1 : static_cast<int>(n);
    for (unsigned char* p = static_cast<unsigned char*>(bytes); n > 0; --n) {
        *p++ = r.bytes[r.head];
        r.head = (r.head + 1) % RING_SIZE;
        --r.count;
    }
    ReleaseSRWLockExclusive(&lock);
    if (got > 0) WakeConditionVariable(&r.room);
    return got;
}

void worker_channel_lost() {
    AcquireSRWLockExclusive(&lock);
    closed = true;
    for (Ring& r : rings) {
        WakeAllConditionVariable(&r.data);
        WakeAllConditionVariable(&r.room);
    }
    ReleaseSRWLockExclusive(&lock);
}

bool worker_channel_on_helper() { return on_helper; }

void worker_channel_end() { ExitThread(0); }

unsigned long long worker_channel_ms() { return GetTickCount64(); }

int dos_worker_post(DosWork work, const void* arg, unsigned size) { return worker_post(work, arg, size); }

int dos_worker_wait(unsigned ms) { return worker_wait(ms); }

void dos_worker_call(DosWork call, void* arg, unsigned size) { worker_call(call, arg, size); }

void dos_worker_note(DosWork call, const void* arg, unsigned size) { worker_note(call, arg, size); }
