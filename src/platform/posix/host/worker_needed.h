// dos_worker_needed on POSIX, over the mount table (mount_table.h).
#pragma once

// For tests: the mount table read from `path` instead of the system's
// (null: the system's again), and every answer given so far forgotten.
void posix_mount_table_use(const char* path);
