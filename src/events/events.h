// The FD event file: 22-byte records; and the one scheduled exit.
#pragma once
#include <cstdint>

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

struct PendingExit {
    uint32_t due;              // 0xFFFFFFFF: nothing scheduled
    uint8_t errorlevel;
    int32_t event;             // record number; -1 when not an event (16 bits would wrap past 32767)
    char semaphore_path[128];  // the semaphore file that scheduled it; empty when none
    uint16_t delete_semaphore;
};

extern PendingExit pending_exit;
extern char event_file[128];

// Start-up: opens the task's event file and schedules its next exit event;
// ends the process with 2 when no event file can be opened.
void load_events();
// Once a second: ends the process when the scheduled exit is due.
void fire_due(uint32_t now);
// At the firing of the scheduled event: marks its record with the date of
// `now` (ends the process with 2 when the file is held). False when this
// occurrence has run already (another task sharing the file fired it): the
// schedule has then been loaded anew and shown, and the program waits on.
bool mark_event(uint32_t now);
