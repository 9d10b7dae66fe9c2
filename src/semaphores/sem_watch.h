// The semaphore watch: FD exit semaphores and the semaphore files of the
// settings, looked for by a scan at most every 10 seconds, and at once
// after a notice of the directory watch (sem_notify.h).
#pragma once
#include <cstdint>

// Once a second; scans at most every 10 seconds, or when a scan is owed.
void sem_poll(uint32_t now);
// The time at or after which sem_poll next scans: `now` or earlier when
// it would scan at `now` (a scan owed, the clock set back, the spacing
// over); now + 1 while a scan is out, which each pass follows.
uint32_t sem_next_scan(uint32_t now);
// The next sem_poll scans, whatever the spacing (a notice came). The scan
// decides as any other; the 10-second spacing counts from it.
void sem_scan_soon();
bool sem_scan_owed();
// The spacing anew: no scan made, none owed, nothing out or watched (for tests).
void sem_spacing_reset();
