#include "semaphores/sem_watch.h"

#include "semaphores/scan_handoff.h"
#include "semaphores/undeletable.h"

namespace {

enum { SCAN_SPACING = 10 };

uint32_t last_check = 0;

}  // namespace

void sem_spacing_reset() {
    last_check = 0;
    scan_handoff_reset();
}

void sem_poll(uint32_t now) {
    // A scan that has not come back is waited for, and none starts meanwhile.
    if (scan_handoff_out()) {
        if (scan_handoff_follow(now)) undeletable_scan_end();
        return;
    }
    // A clock set back below the last scan (daylight saving, a correction)
    // starts the spacing anew; otherwise no semaphore would be seen until the
    // clock passed the old scan time again.
    if (now >= last_check && now - last_check < SCAN_SPACING) return;
    last_check = now;
    undeletable_scan_begin();
    if (scan_handoff_start(now)) undeletable_scan_end();
}
