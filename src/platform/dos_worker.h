// A helper for work that may wait on a file system that does not answer (a
// server gone away, a stalled FUSE daemon), so that the program's own
// thread never waits on it and nothing the helper waits for can keep the
// program from ending. One helper, one job out at a time. The job shares
// nothing with the program but what the two hand each other, by value:
// every argument is `size` flat bytes, copied to the other side (and, for a
// call, back). Pointers inside an argument may only point at functions and
// at state fixed before the first job (the settings, the directories, the
// task number): the helper may be a copy of the program made then.
#pragma once

typedef void (*DosWork)(void* arg);

// The largest argument of a post, a call or a note.
enum { DOS_WORKER_ARG_MAX = 8192 };

// Whether a search or a deletion in the directory part of a DOS path needs
// the helper: true for network and FUSE file systems and any the platform
// does not know, false for local disks (work there runs on the program's
// thread, with no hand-off). Told without asking the directory itself,
// which may be the one that does not answer.
bool dos_worker_needed(const char* dos_directory);

// Hands work(copy of arg) to the helper: 0, or -1 while a job is still out.
// The helper is started at the first job; where none can be had, the job
// runs here and now, before this returns.
int dos_worker_post(DosWork work, const void* arg, unsigned size);
// Waits up to `ms` milliseconds for the job, running each call and note it
// hands over meanwhile: 1 when it came back (or ended without coming back:
// the helper gone) or none was out, 0 when it is still out.
int dos_worker_wait(unsigned ms);
// Inside a job: runs call(copy of arg) on the program's thread, at its next
// dos_worker_wait, and returns when that has run, the copy's bytes written
// back into arg. A job run here and now (no helper) runs the call at once.
// When the program is gone the call never returns: the helper ends.
void dos_worker_call(DosWork call, void* arg, unsigned size);
// Inside a job: as dos_worker_call, but the job goes on at once (nothing is
// written back); notes and calls run in the order they were made.
void dos_worker_note(DosWork call, const void* arg, unsigned size);
