/*
 * Keeps the one scheduled exit in a global: scheduling an event overwrites it unconditionally,
 * while an offer has to beat it.
 */
#include "events/pending_exit.h"

#include "console/exit_codes.h"

PendingExit pending_exit;

void pending_exit_clear() {
    pending_exit.due = NOTHING_DUE;
    pending_exit.errorlevel = ERRORLEVEL_NOTHING_SCHEDULED;
    pending_exit.event = -1;
}

void pending_exit_schedule_event(uint32_t due, uint8_t errorlevel, int32_t event, const EventKey& key) {
    pending_exit.due = due;
    pending_exit.errorlevel = errorlevel;
    pending_exit.event = event;
    if (event >= 0) pending_exit.event_key = key;
}

bool pending_exit_offer(uint32_t due, uint8_t errorlevel) {
    // After a clear, due is 0xFFFFFFFF, so any smaller time wins; an equal time is refused.
    if (!exit_is_earlier(due, pending_exit.due)) return false;
    pending_exit.due = due;
    pending_exit.errorlevel = errorlevel;
    pending_exit.event = -1;
    return true;
}
