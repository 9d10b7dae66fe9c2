#include "events/load_events.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/errors.h"
#include "events/conflict_retry.h"
#include "events/next_choice.h"
#include "events/occurrence.h"
#include "events/pending_exit.h"
#include "events/record_walk.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "platform/common/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_time.h"

char event_file[128];

namespace {

// A reload that found the file held past the retry: the schedule stays as
// it was, and the next pass of the wait loop tries again.
bool reload_owed = false;

// The name must fit event_file whole: a cut name could open another file.
bool compose(EventFileSearch* search, bool fallback) {
    char* name = search->name[search->tried];
    search->error[search->tried] = 0;
    ++search->tried;
    if (fallback)
        snprintf(name, sizeof search->name[0], "%sEVENT.FD", system_dir);
    else
        snprintf(name, sizeof search->name[0], "%sEVENT%d.FD", system_dir, task_number());
    if (strlen(name) >= sizeof event_file) {
        search->failure = EVENT_FILE_NAME_TOO_LONG;
        return false;
    }
    memcpy(event_file, name, strlen(name) + 1);
    return true;
}

int open_composed(EventFileSearch* search, bool waiting) {
    int h = -1;
    retry_conflicts(waiting, RETRY_CONFLICTS,
                    [&h] { return (h = dos_open(event_file, DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE)) >= 0; });
    if (h < 0) {
        search->error[search->tried - 1] = dos_error_number;
        search->failure = EVENT_FILE_NOT_OPENED;
    } else {
        search->failure = EVENT_FILE_OPENED;
    }
    return h;
}

// The choice among the records of the open file, read from its start; false
// when a read failed (a conflict past the retry among them).
bool choose(int h, bool waiting, NextChoice* choice) {
    return retry_conflicts(waiting, RETRY_CONFLICTS_AND_DEVICE_ERRORS, [h, choice] {
        DayFrame frame;
        next_choice_start(choice);
        day_frame(dos_time_now(), &frame);
        // The next occurrence of every exit event; the earliest is scheduled.
        // The frame is the walk's own copy, so that nothing the choice
        // stores can change it and it stays in registers.
        return dos_seek(h, 0, DOS_SEEK_SET) == 0 &&
               walk_records_with(h, [choice, frame](const uint8_t* r, int32_t number, int32_t offset) {
                   next_choice_offer(choice, r, number, offset, &frame);
               });
    });
}

// While waiting, a file held past the retry leaves the schedule as it is,
// said once; every other failure counts as at start-up.
bool held_while_waiting(bool waiting) {
    if (!waiting || !conflict_failure()) return false;
    if (!reload_owed) err_file(event_file);
    reload_owed = true;
    return true;
}

EventsLoad load(bool waiting) {
    EventFileSearch search;
    const int h = event_file_open(&search, waiting);
    if (h < 0) {
        if (search.failure == EVENT_FILE_NAME_TOO_LONG) {
            char report[CON_PLAIN_SIZE];
            event_file_failure_text(&search, report, sizeof report);
            err_printf("%s\r\n", report);
            return EVENTS_NOT_READ;
        }
        if (held_while_waiting(waiting)) return EVENTS_HELD;
        err_file(event_file);
        return EVENTS_NOT_READ;
    }

    NextChoice choice;
    // A read error is no end of the file: a schedule from part of it could
    // run an event twice or miss one.
    if (!choose(h, waiting, &choice)) {
        dos_close(h);  // a close that succeeds leaves the read's failure in place
        if (held_while_waiting(waiting)) return EVENTS_HELD;
        err_file(event_file);
        return EVENTS_NOT_READ;
    }
    dos_close(h);
    reload_owed = false;
    pending_exit_clear();
    pending_exit_schedule_event(choice.due, choice.errorlevel, choice.event, choice.key);
    return EVENTS_LOADED;
}

}  // namespace

int event_file_open(EventFileSearch* search, bool waiting) {
    search->tried = 0;
    if (!compose(search, false)) return -1;
    int h = open_composed(search, waiting);
    if (h < 0 && dos_error_number == 2) {
        if (!compose(search, true)) return -1;
        h = open_composed(search, waiting);
    }
    return h;
}

void event_file_failure_text(const EventFileSearch* search, char* out, unsigned size) {
    if (search->failure == EVENT_FILE_NAME_TOO_LONG) {
        char shown[CON_PLAIN_SIZE];
        snprintf(out, size, "%s : File name too long", con_plain(search->name[search->tried - 1], shown, sizeof shown));
    } else {
        err_file_text(event_file, search->error[search->tried - 1], out, size);
    }
}

bool load_events() { return load(false) == EVENTS_LOADED; }

EventsLoad load_events_while_waiting() { return load(true); }

bool events_reload_owed() { return reload_owed; }

void events_reload_reset() { reload_owed = false; }
