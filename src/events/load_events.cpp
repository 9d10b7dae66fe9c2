#include <cstdio>
#include <cstring>

#include "console/errors.h"
#include "events/events.h"
#include "events/occurrence.h"
#include "events/record_walk.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "platform/dos_time.h"

namespace {

// The next occurrence of every exit event; the earliest is scheduled.
void take_record(const uint8_t* r, int32_t number, int32_t offset, void* context) {
    if (r[EV_KIND] != FD_EVENT_EXIT) return;
    uint32_t t;
    if (!occurrence_next(r, offset, static_cast<const DayFrame*>(context), &t)) return;  // names no day
    // Equal times keep the record that came first.
    if (t < pending_exit.due) {
        pending_exit.due = t;
        pending_exit.errorlevel = r[EV_ERRORLEVEL];
        pending_exit.event = number;
        pending_exit.event_key = event_key_of(r, offset);
    }
}

// The name must fit event_file whole: a cut name could open another file.
void compose_or_refuse(const char* name) {
    if (strlen(name) < sizeof event_file) {
        memcpy(event_file, name, strlen(name) + 1);
        return;
    }
    err_printf("%s : File name too long\r\n", name);
    dos_exit(2);
}

}  // namespace

void load_events() {
    char name[256];
    snprintf(name, sizeof name, "%sEVENT%d.FD", system_dir, task_number());
    compose_or_refuse(name);
    int h = dos_open(event_file, DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE);
    if (h < 0 && dos_error_number == 2) {
        snprintf(name, sizeof name, "%sEVENT.FD", system_dir);
        compose_or_refuse(name);
        h = dos_open(event_file, DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE);
    }
    if (h < 0) {
        err_file(event_file);
        dos_exit(2);
    }

    DayFrame frame;
    day_frame(dos_time_now(), &frame);
    pending_exit.due = 0xFFFFFFFFu;
    pending_exit.errorlevel = 10;
    pending_exit.event = -1;
    pending_exit.semaphore_path[0] = '\0';
    walk_records(h, take_record, &frame);
    dos_close(h);
}
