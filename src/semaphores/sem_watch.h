// The semaphore watch: FD exit semaphores and the semaphore files of the settings.
#pragma once
#include <cstdint>

// Once a second; scans at most every 10 seconds.
void sem_poll(uint32_t now);
// Splits a configured name into the search path and its drive and directory parts.
void sem_path(const char* name, char* search_path, char* drive, char* directory);
// Starts the spacing anew (tests only).
void sem_reset();
