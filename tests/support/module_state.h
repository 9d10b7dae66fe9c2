// Resets of the program's own state, between tests: several units' resets
// together (each unit's own is declared in its header). The program sets
// this state once and keeps it until it ends, so only tests need them.
#pragma once
#include "console/console.h"
#include "console/service_status.h"
#include "events/load_events.h"
#include "events/pending_exit.h"
#include "fdsys/task_number.h"
#include "semaphores/found_semaphore.h"
#include "semaphores/sem_watch.h"
#include "semaphores/undeletable.h"
#include "settings/settings.h"

// The semaphore watch as at start-up.
inline void sem_reset() {
    sem_spacing_reset();
    undeletable_reset();
    scheduled_semaphore = ScheduledSemaphore{};
}
// Nothing scheduled, every field cleared.
inline void pending_exit_reset() {
    pending_exit = PendingExit{};
    scheduled_semaphore = ScheduledSemaphore{};
    pending_exit_clear();
    events_reload_reset();
}
