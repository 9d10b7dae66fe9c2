#include <cstdio>
#include <cstring>

#include "console/errors.h"
#include "events/events.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "platform/dos_time.h"

namespace {

constexpr uint32_t DAY = 86400;
constexpr uint8_t DAYS_EVERY = 0x80;  // every day; the weekday bits are not looked at
constexpr uint8_t DAYS_WEEK = 0x7F;   // bit 0 Monday .. bit 6 Sunday

// Records are read in blocks: 2978 records are 65,516 bytes, just under the
// 64 KiB that one DOS read can move. A trailing piece stays for the next read.
enum { RECORDS_PER_READ = 2978 };
uint8_t block[RECORDS_PER_READ * FD_EVENT_SIZE];

// The write-back seeks to number x 22 with a signed 32-bit offset, so no
// record beyond that reach can be scheduled.
const int32_t MAX_RECORDS = INT32_MAX / FD_EVENT_SIZE;

struct Walk {
    uint32_t midnight;
    int32_t offset;  // seconds, from the last '@' record
};

void take_record(const uint8_t* r, int32_t number, Walk* w) {
    const uint8_t kind = r[EV_KIND];
    if (kind == FD_EVENT_OFFSET) {
        w->offset = (r[EV_HOUR] * 60 + r[EV_MINUTE]) * 60;
        return;
    }
    if (kind != FD_EVENT_EXIT) return;

    const uint8_t days = r[EV_DAYS];
    // An event that names no day at all is never allowed; the weekday search
    // below would not end for it, so it is skipped (its number still counts).
    if (!(days & DAYS_EVERY) && !(days & DAYS_WEEK)) return;

    // Into the current day: from midnight up to and including the next.
    // Counted from midnight in signed 64 bits, as stepping a 32-bit time by
    // days would wrap, and never end, on the first day of the time scale.
    int64_t d = (r[EV_HOUR] * 60 + r[EV_MINUTE]) * 60;
    if (r[EV_SIGN] == '+')
        d += w->offset;
    else if (r[EV_SIGN] == '-')
        d -= w->offset;
    if (d > DAY) d -= (d - 1) / DAY * DAY;
    if (d < 0) d += (-d + DAY - 1) / DAY * DAY;
    uint32_t t = w->midnight + static_cast<uint32_t>(d);

    // 0 is the date FD leaves in an event that has never fired.
    const uint16_t last_run = static_cast<uint16_t>(r[EV_LAST_RUN] | r[EV_LAST_RUN + 1] << 8);
    if (last_run != 0 && dos_packed_date_to_time(last_run) == w->midnight) t += DAY;

    if (!(days & DAYS_EVERY)) {
        for (;;) {
            DosTm tm;
            dos_time_split(t, &tm);
            const int monday_first = tm.wday == 0 ? 6 : tm.wday - 1;
            if (days & (1u << monday_first)) break;
            t += DAY;
        }
    }

    // Equal times keep the record that came first.
    if (t < pending_exit.due) {
        pending_exit.due = t;
        pending_exit.errorlevel = r[EV_ERRORLEVEL];
        pending_exit.event = number;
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

    const uint32_t now = dos_time_now();
    Walk w{now - now % DAY, 0};
    pending_exit.due = 0xFFFFFFFFu;
    pending_exit.errorlevel = 10;
    pending_exit.event = -1;
    pending_exit.semaphore_path[0] = '\0';

    // A read error ends the walk like the end of the file does; a trailing
    // piece shorter than a record is no record.
    int32_t number = 0;
    unsigned have = 0;
    while (number < MAX_RECORDS) {
        const int n = dos_read(h, block + have, static_cast<unsigned>(sizeof block) - have);
        if (n <= 0) break;
        have += static_cast<unsigned>(n);
        unsigned used = 0;
        for (; have - used >= FD_EVENT_SIZE && number < MAX_RECORDS; used += FD_EVENT_SIZE)
            take_record(block + used, number++, &w);
        memmove(block, block + used, have - used);
        have -= used;
    }
    dos_close(h);
}
