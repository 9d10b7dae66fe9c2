#include "console/console.h"
#include "events/events.h"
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
    if (pending_exit.semaphore_path[0] != '\0') {
        if (pending_exit.delete_semaphore) dos_delete(pending_exit.semaphore_path);
        con_printf("Semaphore %s, exiting with errorlevel %d\r\n", pending_exit.semaphore_path,
                   pending_exit.errorlevel);
    }
    dos_exit(pending_exit.errorlevel);
}
