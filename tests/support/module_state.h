// Resets of the program's own state, between tests. The program sets this
// state once and keeps it until it ends, so only tests need them.
#pragma once
#include "events/pending_exit.h"
#include "semaphores/found_semaphore.h"

void con_reset();            // the console back to its state before con_init (the DOS writer, page 0)
void task_number_reset();    // forgets the cached TASK number
void sem_spacing_reset();    // the semaphore watch's spacing anew
void undeletable_reset();    // the files that could not be deleted forgotten
void settings_clear();       // frees exit_list
void events_reload_reset();  // no reload of the event schedule owed
void status_reset();         // the service manager's last status forgotten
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
