/*
 * One load attempt decides the outcome: new lines on the screen, an early return, or the end of
 * the process.
 */
#include "main/schedule_anew.h"

#include "console/clock_line.h"
#include "console/exit_codes.h"
#include "events/load_events.h"
#include "events/next_event_line.h"
#include "events/pending_exit.h"
#include "platform/dos_process.h"

void schedule_anew(HeldReload held) {
    switch (load_events_while_waiting()) {
    case EVENTS_LOADED:
        show_next_event();
        show_clock(0);
        return;
    case EVENTS_HELD:
        // With HELD_KEEPS_SCHEDULE, pending_exit is left as it was.
        if (held == HELD_CLEARS_SCHEDULE) pending_exit_clear();
        return;
    case EVENTS_NOT_READ: dos_exit(EXIT_STARTUP_FAILED);
    }
}
