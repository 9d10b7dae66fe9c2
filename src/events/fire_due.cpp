#include "console/clock_line.h"
#include "console/console.h"
#include "console/errors.h"
#include "events/events.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_process.h"

void fire_due(uint32_t now) {
    if (now < pending_exit.due) return;
    // From here the mark and the exit belong together: a signal that ended
    // the process between them would leave the event marked as fired while
    // the script saw no errorlevel, and the event would be lost for the day.
    dos_hold_breaks();
    // Record 0 is an event like any other: left unmarked it would fall due
    // again at once on every start for the rest of the day.
    if (pending_exit.event >= 0) {
        if (!mark_event(now)) {
            dos_release_breaks();
            return;
        }
        con_printf("Event %d, exiting with errorlevel %d\r\n", pending_exit.event, pending_exit.errorlevel);
    }
    if (pending_exit_is_semaphore()) {
        // Exactly the file the scan found is deleted. One that is gone
        // already leaves the exit standing (a scheduled exit is never
        // withdrawn). One that can't be deleted would end every later start
        // at once, so its exit is not taken: reported once, the scheduled
        // exit dropped for the event schedule (anew from the event file),
        // and the file handed to the watch, which passes it by from then on.
        if (pending_exit.delete_semaphore && dos_delete_found(&pending_exit.semaphore_entry) != 0 &&
            dos_error_number != DOSERR_FILE_NOT_FOUND) {
            dos_release_breaks();
            err_code(ERR_DELETE, pending_exit.semaphore_path);
            const DosFoundEntry failed = pending_exit.semaphore_entry;
            show_clock(now);
            // A file held meanwhile: nothing is scheduled until the wait
            // loop's next pass loads the schedule.
            if (!reload_events()) pending_exit_clear();
            pending_exit.undeletable = failed;
            return;
        }
        char shown[CON_PLAIN_SIZE];
        con_printf("Semaphore %s, exiting with errorlevel %d\r\n",
                   con_plain(pending_exit.semaphore_path, shown, sizeof shown), pending_exit.errorlevel);
    }
    dos_exit(pending_exit.errorlevel);
}
