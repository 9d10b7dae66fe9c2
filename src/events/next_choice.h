// The choice of the next exit event among an event file's records, and the
// run of choices that the waiting program makes over the days to come: one
// rule for the start-up and for a check of a set-up.
#pragma once
#include <cstdint>

#include "events/events.h"
#include "events/occurrence.h"

struct NextChoice {
    uint32_t due;        // NOTHING_DUE: nothing chosen
    int32_t event;       // the record; -1 when nothing is chosen
    uint8_t errorlevel;  // ERRORLEVEL_NOTHING_SCHEDULED when nothing is chosen
    EventKey key;        // the chosen event, when `event` is not -1
};

void next_choice_start(NextChoice* choice);
// Offers one record, in file order, with the time offset in effect where it
// stands: an exit event that falls due before the choice so far is chosen,
// so of equal times the record offered first stays. Records of other kinds,
// and events that name no day, are passed by.
inline void next_choice_offer(NextChoice* choice, const uint8_t* r, int32_t number, int32_t offset,
                              const DayFrame* frame) {
    if (r[EV_KIND] != FD_EVENT_EXIT || !occurrence_names_a_day(r)) return;
    // It falls due no earlier than its time on the first day its mark
    // leaves: one that can't be earlier than the choice so far is passed by
    // before its weekday is looked for. (Not near the end of the time
    // scale, where the sum would wrap.)
    const uint32_t time_of_day = occurrence_time_of_day(r, offset);
    const uint32_t day = occurrence_days_run(r, frame);
    if (frame->midnight <= OCCURRENCE_LAST_SAFE_MIDNIGHT &&
        !exit_is_earlier(frame->midnight + day * OCCURRENCE_DAY + time_of_day, choice->due))
        return;
    const uint32_t t = frame->midnight + occurrence_allowed_day(r, day, frame) * OCCURRENCE_DAY + time_of_day;
    if (exit_is_earlier(t, choice->due)) {
        choice->due = t;
        choice->errorlevel = r[EV_ERRORLEVEL];
        choice->event = number;
        choice->key = event_key_of(r, offset);
    }
}

// One occurrence that the waiting program would run.
struct ScheduledRun {
    uint32_t due;    // the time it falls due
    uint32_t fired;  // the time it fires: its due time, or the start when that has passed
    int32_t event;   // the record
    uint8_t errorlevel;
};
enum { SCHEDULE_MAX = 256 };

// The occurrences that the waiting program, started at `now` and started
// again at once after each exit, would run before `until`, in order: each
// chosen as the start-up chooses it, its record then marked as the firing
// marks it, in memory only. Reads the open event file from its start at
// each step and writes nothing. Returns how many were found (at most
// `capacity`, at most SCHEDULE_MAX); *more, unless `more` is null, tells
// whether others would follow before `until`.
int event_schedule(int handle, uint32_t now, uint32_t until, ScheduledRun* out, int capacity, bool* more);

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
