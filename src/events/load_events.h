// The task's event file and the schedule the start-up takes from it.
#pragma once
#include <cstdint>

extern char event_file[128];

// Start-up: opens the task's event file and schedules its next exit event;
// false, after the report, when no event file can be opened or read. A
// sharing or lock conflict is tried again for a while before it counts.
bool load_events();
// The same while the program waits, but a file held past the retry is
// reported once and leaves the schedule as it is: EVENTS_HELD, and
// events_reload_owed() stays true until a load succeeds.
enum EventsLoad { EVENTS_LOADED, EVENTS_HELD, EVENTS_NOT_READ };
EventsLoad load_events_while_waiting();
bool events_reload_owed();
// No reload of the schedule owed (for tests).
void events_reload_reset();

// How the start-up finds its event file: the task's own, else EVENT.FD.
enum EventFileFailure { EVENT_FILE_OPENED, EVENT_FILE_NOT_OPENED, EVENT_FILE_NAME_TOO_LONG };
struct EventFileSearch {
    int tried;          // names in `name` (the one too long among them)
    char name[2][256];  // as composed: the task's file, then the fallback
    int error[2];       // 0: opened; else the error number of the failed open
    int failure;
};
// Opens the event file as the start-up does (event_file names it), writing
// nothing: the handle, or -1 with the failure in `search`. A sharing
// conflict is tried again for a while first (`waiting`: with the clock line
// going on meanwhile).
int event_file_open(EventFileSearch* search, bool waiting = false);
// The start-up's report of a search that opened no file, without its line
// end: the name too long, or the last name tried and its open's error.
void event_file_failure_text(const EventFileSearch* search, char* out, unsigned size);
