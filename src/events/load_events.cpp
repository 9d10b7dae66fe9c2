#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/errors.h"
#include "console/exit_codes.h"
#include "events/events.h"
#include "events/next_choice.h"
#include "events/occurrence.h"
#include "events/record_walk.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "platform/dos_time.h"

char event_file[128];

namespace {

struct Choosing {
    NextChoice choice;
    DayFrame frame;
};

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

int open_composed(EventFileSearch* search) {
    const int h = dos_open(event_file, DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE);
    if (h < 0) {
        search->error[search->tried - 1] = dos_error_number;
        search->failure = EVENT_FILE_NOT_OPENED;
    } else {
        search->failure = EVENT_FILE_OPENED;
    }
    return h;
}

}  // namespace

int event_file_open(EventFileSearch* search) {
    search->tried = 0;
    if (!compose(search, false)) return -1;
    int h = open_composed(search);
    if (h < 0 && dos_error_number == 2) {
        if (!compose(search, true)) return -1;
        h = open_composed(search);
    }
    return h;
}

void load_events() {
    EventFileSearch search;
    const int h = event_file_open(&search);
    if (h < 0) {
        if (search.failure == EVENT_FILE_NAME_TOO_LONG) {
            char shown[CON_PLAIN_SIZE];
            err_printf("%s : File name too long\r\n", con_plain(search.name[search.tried - 1], shown, sizeof shown));
        } else {
            err_file(event_file);
        }
        dos_exit(EXIT_STARTUP_FAILED);
    }

    Choosing c;
    next_choice_start(&c.choice);
    day_frame(dos_time_now(), &c.frame);
    pending_exit_clear();
    // The next occurrence of every exit event; the earliest is scheduled.
    walk_records_with(h, [&c](const uint8_t* r, int32_t number, int32_t offset) {
        next_choice_offer(&c.choice, r, number, offset, &c.frame);
    });
    dos_close(h);
    pending_exit_schedule_event(c.choice.due, c.choice.errorlevel, c.choice.event, c.choice.key);
}
