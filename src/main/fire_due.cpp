#include "main/fire_due.h"

#include "console/clock_line.h"
#include "console/console.h"
#include "console/exit_codes.h"
#include "events/mark_event.h"
#include "events/pending_exit.h"
#include "main/schedule_anew.h"
#include "platform/dos_process.h"
#include "semaphores/found_semaphore.h"
#include "semaphores/scheduled_take.h"

namespace {

// The event's exit, its record marked first: false when another task
// sharing the file ran this occurrence, and the program waits on.
bool event_fires(uint32_t now) {
    switch (mark_event(now)) {
    case EVENT_MARKED: break;
    case EVENT_RUN_ALREADY:
        // The schedule is taken anew from the file, as a restart would.
        schedule_anew(HELD_CLEARS_SCHEDULE);
        dos_release_breaks();
        return false;
    // No errorlevel for an event whose record could not be marked.
    case EVENT_NOT_MARKED: dos_exit(EXIT_STARTUP_FAILED);
    }
    con_printf("Event %d, exiting with errorlevel %d\r\n", pending_exit.event, pending_exit.errorlevel);
    return true;
}

// The semaphore's exit, its file taken first when the entry asks: false
// when it is not taken now.
bool semaphore_fires() {
    const ScheduledTake taken = sem_take_scheduled();
    if (taken == SEM_TAKEN) {
        sem_exit_line(scheduled_semaphore.path, pending_exit.errorlevel);
        return true;
    }
    dos_release_breaks();
    if (taken == SEM_LATER) return false;
    // Another instance took it: dropped without a word. One that can't be
    // deleted is reported once and passed by from then on. Either way the
    // scheduled exit gives way to the event schedule (anew from the event
    // file).
    if (taken == SEM_REFUSED) {
        sem_pass_by_scheduled();
        show_clock(0);  // the take may have waited on its directory: the time now
    } else {
        sem_drop_scheduled();
    }
    schedule_anew(HELD_CLEARS_SCHEDULE);
    return false;
}

}  // namespace

void fire_due(uint32_t now) {
    if (now < pending_exit.due) return;
    // From here the mark (or the deletion) and the exit belong together: a
    // signal that ended the process between them would leave the event
    // marked as fired while the script saw no errorlevel, and the event
    // would be lost for the day.
    dos_hold_breaks();
    // Record 0 is an event like any other: left unmarked it would fall due
    // again at once on every start for the rest of the day.
    if (pending_exit.event >= 0) {
        if (!event_fires(now)) return;
    } else if (sem_exit_scheduled()) {
        if (!semaphore_fires()) return;
    }
    dos_exit(pending_exit.errorlevel);
}
