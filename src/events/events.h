// The task's event file and the exit it schedules.
#pragma once
#include <cstdint>

#include "events/event_record.h"
#include "events/pending_exit.h"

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
