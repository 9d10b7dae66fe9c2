// The semaphore watch: FD exit semaphores and the semaphore files of the settings.
#pragma once
#include <cstdint>

// Sizes of the outputs of sem_path: the search path, the drive ("C:") and the
// directory part (up to 65 characters, the trailing separator included).
enum { SEM_PATH_SIZE = 128, SEM_DRIVE_SIZE = 3, SEM_DIRECTORY_SIZE = 66 };

// Once a second; scans at most every 10 seconds.
void sem_poll(uint32_t now);
// Splits a configured name into the search path and its drive and directory
// parts. 0, or -1 (all three outputs empty) when the name does not fit them.
int sem_path(const char* name, char* search_path, char* drive, char* directory);
