// The task's event file and the exit it schedules.
#pragma once
#include <cstdint>

#include "events/event_record.h"
#include "events/pending_exit.h"

extern char event_file[128];

// Start-up: opens the task's event file and schedules its next exit event;
// ends the process with 2 when no event file can be opened or read. A
// sharing or lock conflict is tried again for a while before it counts.
void load_events();
// The same while the program waits, but a file held past the retry is
// reported once and leaves the schedule as it is: false, and
// events_reload_owed() stays true until a load succeeds.
bool load_events_while_waiting();
bool events_reload_owed();
// The schedule anew from the event file, as a restart at this moment would
// compute it, followed by its "Next event" line and a clock (the clock
// jumped, or another task ran the event first). False when the file was
// held: nothing changed, and the wait loop tries again at its next pass.
bool reload_events();
// "Next event: ..." for the scheduled exit.
void show_next_event();
// Once a second: ends the process when the scheduled exit is due.
void fire_due(uint32_t now);
// At the firing of the scheduled event: marks its record with the date of
// `now`, written, flushed and read back. Ends the process with 2, after the
// report, whenever the mark is not surely in the file at the event file's
// path (held past the retry, a full disk, a device failure, the event gone
// from the file): no errorlevel is given for an event that is not marked.
// False when this occurrence has run already (another task sharing the file
// fired it): the schedule has then been loaded anew and shown, and the
// program waits on.
bool mark_event(uint32_t now);
