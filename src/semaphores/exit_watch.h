// Whether the FD exit semaphores can be seen at all in the semaphore
// directory: one rule for its report at start-up and for tarvik --check.
#pragma once
#include "semaphores/sem_rules.h"

enum ExitWatch {
    EXIT_WATCHED,
    EXIT_WATCH_TOO_LONG,  // FDXIT<task>.* does not fit behind the directory
    EXIT_WATCH_NO_DRIVE,  // the directory's drive names no host directory
    EXIT_WATCH_MISSING,   // the directory doesn't exist
};

// The search pattern in `pattern` (SEM_PATH_SIZE bytes, empty when it doesn't
// fit); for EXIT_WATCH_NO_DRIVE, what the drive lacks in `lacking`.
int sem_exit_watch(char* pattern, char* lacking, unsigned lacking_size);
// Writes, once at start-up, why the FD exit semaphores are not watched,
// when they are not.
void sem_exit_watch_report();
