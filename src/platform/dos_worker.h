// A worker thread for work that may wait on a file system that does not
// answer (a server gone away), so that the program's own thread never waits
// on it. One worker, one job out at a time. The job shares nothing with the
// program's thread but what the two hand each other: what the job needs of
// the program's state it asks for with dos_worker_call, which runs on the
// program's thread, inside its dos_worker_wait. POSIX: a pthread that takes
// no signals (they stay the program thread's); Windows: CreateThread, with
// an SRW lock and condition variables.
#pragma once

typedef void (*DosWork)(void* arg);

// Hands work(arg) to the worker: 0, or -1 while a job is still out. The
// worker is started at the first job; where no thread can be had, the job
// runs here and now, before this returns.
int dos_worker_post(DosWork work, void* arg);
// Waits up to `ms` milliseconds for the job, running each call it hands over
// meanwhile: 1 when it came back (all it wrote is visible) or none was out,
// 0 when it is still out.
int dos_worker_wait(unsigned ms);
// Inside a job: runs call(arg) on the thread that posted it, at its next
// dos_worker_wait, and returns when that has run. A job run here and now
// (no worker) runs the call at once.
void dos_worker_call(DosWork call, void* arg);
