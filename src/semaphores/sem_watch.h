// The semaphore watch: FD exit semaphores and the semaphore files of the
// settings, looked for by a scan at most every 10 seconds.
#pragma once
#include <cstdint>

// Once a second; scans at most every 10 seconds.
void sem_poll(uint32_t now);
