#include "semaphores/sem_watch.h"

#include "semaphores/scan_handoff.h"
#include "semaphores/sem_notify.h"
#include "semaphores/undeletable.h"

namespace {

enum { SCAN_SPACING = 10 };

uint32_t last_check = 0;
bool owed = false;

// The scan is back: its decisions are made, and the directories it read
// are watched where the operator asked for notices.
void scan_end() {
    undeletable_scan_end();
    sem_notify_after_scan();
}

}  // namespace

void sem_spacing_reset() {
    last_check = 0;
    owed = false;
    scan_handoff_reset();
    sem_notify_reset();
}

void sem_scan_soon() { owed = true; }

bool sem_scan_owed() { return owed; }

uint32_t sem_next_scan(uint32_t now) {
    if (scan_handoff_out()) return now + 1;
    if (owed || now < last_check) return now;
    return last_check + SCAN_SPACING;
}

void sem_poll(uint32_t now) {
    // A scan that has not come back is waited for, and none starts meanwhile.
    if (scan_handoff_out()) {
        if (scan_handoff_follow(now)) scan_end();
        return;
    }
    // A clock set back below the last scan (daylight saving, a correction)
    // starts the spacing anew; otherwise no semaphore would be seen until the
    // clock passed the old scan time again.
    if (!owed && now >= last_check && now - last_check < SCAN_SPACING) return;
    owed = false;
    last_check = now;
    undeletable_scan_begin();
    if (scan_handoff_start(now)) scan_end();
}
