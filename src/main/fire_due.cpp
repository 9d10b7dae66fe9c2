#include "main/fire_due.h"

#include "console/clock_line.h"
#include "console/console.h"
#include "events/mark_event.h"
#include "events/next_event_line.h"
#include "events/pending_exit.h"
#include "platform/dos_process.h"
#include "semaphores/found_semaphore.h"
#include "semaphores/scheduled_take.h"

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
        if (!mark_event(now)) {
            dos_release_breaks();
            return;
        }
        con_printf("Event %d, exiting with errorlevel %d\r\n", pending_exit.event, pending_exit.errorlevel);
    } else if (sem_exit_scheduled()) {
        const ScheduledTake taken = sem_take_scheduled();
        if (taken != SEM_TAKEN) {
            dos_release_breaks();
            if (taken == SEM_LATER) return;
            // Another instance took it: dropped without a word. One that
            // can't be deleted is reported once and passed by from then on.
            // Either way the scheduled exit gives way to the event schedule
            // (anew from the event file).
            if (taken == SEM_REFUSED) {
                sem_pass_by_scheduled();
                show_clock(0);  // the take may have waited on its directory: the time now
            } else {
                sem_drop_scheduled();
            }
            // A file held meanwhile: nothing is scheduled until the wait
            // loop's next pass loads the schedule.
            if (!reload_events()) pending_exit_clear();
            return;
        }
        sem_exit_line(scheduled_semaphore.path, pending_exit.errorlevel);
    }
    dos_exit(pending_exit.errorlevel);
}
