/*
 * Prints the pending exit on the console, then hands the same event, errorlevel and due time to
 * status_next_event.
 */
#include "events/next_event_line.h"

#include "console/console.h"
#include "console/service_status.h"
#include "events/pending_exit.h"
#include "platform/common/dos_calendar.h"

void show_next_event() {
    // Nothing scheduled shows the start of the time scale, 700101 00:00.
    const uint32_t due = pending_exit.due == NOTHING_DUE ? 0 : pending_exit.due;
    DosTm tm;
    dos_time_split(due, &tm);
    con_printf("Next event: %d, errorlevel %3d, at %02d%02d%02d %02d:%02d\r\n", pending_exit.event,
               pending_exit.errorlevel, tm.year % 100, tm.mon + 1, tm.mday, tm.hour, tm.min);
    // The due time goes on unreplaced: NOTHING_DUE stays itself here, where the printed line shows
    // time 0.
    status_next_event(pending_exit.event, pending_exit.errorlevel, pending_exit.due, pending_exit.due == NOTHING_DUE);
}
