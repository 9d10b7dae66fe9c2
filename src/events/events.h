// The FD event file: 22-byte records; and the one scheduled exit.
#pragma once
#include <cstdint>

#include "platform/dos_find.h"

enum { FD_EVENT_SIZE = 22, FD_EVENT_EXIT = 'X', FD_EVENT_OFFSET = '@' };

struct FdEvent {
    uint8_t bytes[FD_EVENT_SIZE];
};
// Field offsets within a record.
enum {
    EV_KIND = 0,
    EV_DAYS = 1,
    EV_SIGN = 2,
    EV_HOUR = 3,
    EV_MINUTE = 4,
    EV_ERRORLEVEL = 7,
    EV_LAST_RUN = 14,  // DOS packed date, 2 bytes
};

// What makes a record hold "the same event" in a file edited meanwhile: its
// fields, and the offset in effect where it stands (which only moves an
// event with a sign).
struct EventKey {
    uint8_t days;
    uint8_t sign;
    uint8_t hour;
    uint8_t minute;
    uint8_t errorlevel;
    int32_t offset;  // seconds
};

EventKey event_key_of(const uint8_t* record, int32_t offset);
bool same_event(const EventKey& a, const EventKey& b);

struct PendingExit {
    uint32_t due;              // 0xFFFFFFFF: nothing scheduled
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
extern char event_file[128];

// Start-up: opens the task's event file and schedules its next exit event;
// ends the process with 2 when no event file can be opened.
void load_events();
// The schedule anew from the event file, as a restart at this moment would
// compute it, followed by its "Next event" line and a clock (the clock
// jumped, or another task ran the event first).
void reload_events();
// "Next event: ..." for the scheduled exit.
void show_next_event();
// Once a second: ends the process when the scheduled exit is due.
void fire_due(uint32_t now);
// At the firing of the scheduled event: marks its record with the date of
// `now` (ends the process with 2 when the file is held). False when this
// occurrence has run already (another task sharing the file fired it): the
// schedule has then been loaded anew and shown, and the program waits on.
bool mark_event(uint32_t now);
