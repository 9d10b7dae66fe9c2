// Resets of the program's own state, between tests. The program sets this
// state once and keeps it until it ends, so only tests need them.
#pragma once
#include "events/pending_exit.h"

void con_reset();          // the console back to its state before con_init (the DOS writer, page 0)
void task_number_reset();  // forgets the cached TASK number
void sem_reset();          // the semaphore watch's spacing anew; the undeletable files forgotten
void settings_clear();     // frees exit_list
// Nothing scheduled and nothing handed over, every field cleared.
inline void pending_exit_reset() {
    pending_exit = PendingExit{};
    pending_exit_clear();
}
