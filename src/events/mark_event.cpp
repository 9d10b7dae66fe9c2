#include "console/errors.h"
#include "console/exit_codes.h"
#include "events/events.h"
#include "events/occurrence.h"
#include "events/record_walk.h"
#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "platform/dos_time.h"

namespace {

// The record that holds the scheduled event now: at its own number when it
// is still there, else (the file was edited meanwhile) the one nearest its
// old place, the earlier of two equally near. -1 when it is gone.
struct Search {
    int32_t scheduled;
    int32_t found;
};

int32_t distance(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

void look_at(const uint8_t* r, int32_t number, int32_t offset, void* context) {
    Search* s = static_cast<Search*>(context);
    if (r[EV_KIND] != FD_EVENT_EXIT || !same_event(event_key_of(r, offset), pending_exit.event_key)) return;
    if (s->found < 0 || distance(number, s->scheduled) < distance(s->found, s->scheduled)) s->found = number;
}

bool read_record(int h, int32_t at, FdEvent* rec) {
    return dos_seek(h, at, DOS_SEEK_SET) == at && dos_read(h, rec->bytes, FD_EVENT_SIZE) == FD_EVENT_SIZE;
}

[[noreturn]] void held(int h) {
    err_file(event_file);
    if (h >= 0) dos_close(h);
    dos_exit(EXIT_STARTUP_FAILED);
}

}  // namespace

bool mark_event(uint32_t now) {
    const int h = dos_open(event_file, DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL);
    if (h < 0) held(-1);

    Search search{pending_exit.event, -1};
    walk_records(h, look_at, &search);
    // Gone from the file: nothing is written, and the exit follows as for a
    // record that no longer holds its event.
    if (search.found < 0) {
        dos_close(h);
        return true;
    }

    const int32_t at = search.found * FD_EVENT_SIZE;
    // The deny-all open keeps out programs that honour sharing modes; the
    // record lock keeps out those that only lock records. A record someone
    // else has locked is treated like a file held open by another program:
    // nothing is written and the exit code is 2, so the event is neither
    // lost nor run unmarked (which would repeat it at every start today).
    if (dos_lock(h, static_cast<uint32_t>(at), FD_EVENT_SIZE) != 0) held(h);

    // Read again under the lock: only now can nobody change it.
    FdEvent rec;
    bool ours = read_record(h, at, &rec) && rec.bytes[EV_KIND] == FD_EVENT_EXIT;
    // The walk found it under the scheduled offset; the fields must still agree.
    ours = ours && same_event(event_key_of(rec.bytes, pending_exit.event_key.offset), pending_exit.event_key);
    const uint16_t mark = static_cast<uint16_t>(rec.bytes[EV_LAST_RUN] | rec.bytes[EV_LAST_RUN + 1] << 8);

    // Another task sharing the file ran this occurrence first: it must not
    // run twice. The schedule is taken anew from the file, as a restart
    // would, and the program waits on.
    if (ours && occurrence_has_run(pending_exit.due, mark, now)) {
        dos_unlock(h, static_cast<uint32_t>(at), FD_EVENT_SIZE);
        dos_close(h);
        reload_events();
        return false;
    }
    if (ours) {
        uint16_t date;
        dos_time_to_packed(now, &date, nullptr);
        rec.bytes[EV_LAST_RUN] = static_cast<uint8_t>(date);
        rec.bytes[EV_LAST_RUN + 1] = static_cast<uint8_t>(date >> 8);
        // A failed seek must not let the record land elsewhere.
        if (dos_seek(h, at, DOS_SEEK_SET) == at) dos_write(h, rec.bytes, FD_EVENT_SIZE);
        pending_exit.event = search.found;
    }
    dos_unlock(h, static_cast<uint32_t>(at), FD_EVENT_SIZE);
    dos_close(h);
    return true;
}
