// Notices of changes in directories (TARVIK_NOTIFY=on): a hint that the
// semaphore scan should look now, never a decision, which stays the scan's.
// The idle wait (dos_process.h) waits for them with the keyboard and ends at
// one.
#pragma once

// Starts the notices, no directory watched yet: 0, or -1 with the error
// number set (none to be had from the host).
int dos_notify_start();
// Watches the host directory `host_dir` (a path as dos_host_path gives
// it): 0, or -1 with the error number set. One already watched is no
// error, and is watched once.
int dos_notify_watch(const char* host_dir);
// Whether a notice came since the last call: a change in a watched
// directory (an entry made, removed, renamed, written or its attributes
// changed), the end of a watch, or notices lost in an overflow. Clears it.
bool dos_notify_take();
// Whether a watch ended since the last call (its directory removed or
// renamed away, its file system unmounted) or notices were lost: the
// directories are to be watched anew. Clears it.
bool dos_notify_lost();
