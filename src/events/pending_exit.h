// The one exit the program has scheduled, whoever scheduled it: the event
// file at start-up, or a file found while waiting. The earlier exit wins; of
// equal times the one scheduled first stays.
#pragma once
#include <cstdint>

#include "events/event_record.h"

enum : uint32_t { NOTHING_DUE = 0xFFFFFFFFu };

struct PendingExit {
    uint32_t due;  // NOTHING_DUE: nothing scheduled
    uint8_t errorlevel;
    int32_t event;       // record number; -1 when not an event (16 bits would wrap past 32767)
    EventKey event_key;  // the scheduled event, when `event` is not -1
};

extern PendingExit pending_exit;

// Whether an exit due at `due` takes the place of one due at `current`.
inline bool exit_is_earlier(uint32_t due, uint32_t current) { return due < current; }

// Nothing scheduled: due NOTHING_DUE, event -1, errorlevel
// ERRORLEVEL_NOTHING_SCHEDULED.
void pending_exit_clear();
// An event scheduled, whatever was scheduled before (the start-up's choice).
void pending_exit_schedule_event(uint32_t due, uint8_t errorlevel, int32_t event, const EventKey& key);
// An exit that is no event's, scheduled only when it is earlier than the
// pending one; true when it was.
bool pending_exit_offer(uint32_t due, uint8_t errorlevel);
