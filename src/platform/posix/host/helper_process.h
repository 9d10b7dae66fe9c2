// The helper of the POSIX worker: a process of its own, a copy of the
// program made by fork at the first job, so that the job's functions and
// the state fixed before it (settings, directories) are there as they are
// in the program. It runs the jobs (worker_serve) and talks with the
// program over a pair of connected sockets.
#pragma once
#include <sys/types.h>

struct HelperProcess {
    int program_end;  // the program's end of the channel (-1: no helper)
    pid_t pid;
};

// Starts a helper: the program's end of its channel and its process id, or
// false when none can be had (no descriptors or processes left).
bool helper_process_start(HelperProcess* started);
// In the helper, its end of the channel; -1 in the program.
int helper_process_end();

// For tests: the helper of this process (0: none), and the helper let go,
// as after a fork of a test's own, so that the next job starts a new one.
pid_t posix_worker_helper();
void posix_worker_forget();
