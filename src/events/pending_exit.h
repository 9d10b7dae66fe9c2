// The one exit the program has scheduled, whoever scheduled it: the event
// file at start-up, or a semaphore found while waiting. The earlier exit
// wins; of equal times the one scheduled first stays.
#pragma once
#include <cstdint>

#include "events/event_record.h"
#include "platform/dos_find.h"

enum : uint32_t { NOTHING_DUE = 0xFFFFFFFFu };

struct PendingExit {
    uint32_t due;  // NOTHING_DUE: nothing scheduled
    uint8_t errorlevel;
    int32_t event;             // record number; -1 when not an event (16 bits would wrap past 32767)
    EventKey event_key;        // the scheduled event, when `event` is not -1
    char semaphore_path[128];  // the semaphore file that scheduled it; empty when none
    uint16_t delete_semaphore;
    DosFoundEntry semaphore_entry;  // that file as the host holds it: what the deletion removes
    // Set when the deletion of a scheduled semaphore failed at its exit (the
    // exit was then not taken); the semaphore watch takes it over and passes
    // the file by. An empty name: none.
    DosFoundEntry undeletable;
};

extern PendingExit pending_exit;

// Whether an exit due at `due` takes the place of one due at `current`.
inline bool exit_is_earlier(uint32_t due, uint32_t current) { return due < current; }

// Nothing scheduled: due NOTHING_DUE, event -1, errorlevel
// ERRORLEVEL_NOTHING_SCHEDULED, no semaphore. A hand-over of an undeletable
// semaphore stays: the firing makes it after its reload.
void pending_exit_clear();
// An event scheduled, whatever was scheduled before (the start-up's choice).
void pending_exit_schedule_event(uint32_t due, uint8_t errorlevel, int32_t event, const EventKey& key);
// A semaphore's exit, scheduled only when it is earlier than the pending
// one; true when it was. `path` is the file's DOS path (at most 127
// characters), `found` the file as the search found it.
bool pending_exit_offer_semaphore(uint32_t due, uint8_t errorlevel, const char* path, uint16_t delete_semaphore,
                                  const DosFoundEntry* found);
// Whether the pending exit is a semaphore's.
inline bool pending_exit_is_semaphore() { return pending_exit.event < 0 && pending_exit.semaphore_path[0] != '\0'; }
