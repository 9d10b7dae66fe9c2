#include "events/mark_event.h"

#include <cstring>

#include "console/console.h"
#include "console/errors.h"
#include "events/conflict_retry.h"
#include "events/load_events.h"
#include "events/occurrence.h"
#include "events/pending_exit.h"
#include "events/record_walk.h"
#include "platform/common/dos_calendar.h"
#include "platform/common/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "platform/dos_time.h"

namespace {

// A file replaced by an editor's save between the open and the write is
// marked again where it stands now; one that keeps being replaced is given up.
enum { MARK_ATTEMPTS = 3 };

// The record that holds the scheduled event now: at its own number when it
// is still there, else (the file was edited meanwhile) the one nearest its
// old place, the earlier of two equally near. -1 when it is gone.
struct Search {
    int32_t scheduled;
    int32_t found;
    // The record at the scheduled number is an exit event with the scheduled
    // errorlevel: the event edited in place (its time or days changed).
    bool scheduled_matches;
};

int32_t distance(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

void look_at(const uint8_t* r, int32_t number, int32_t offset, void* context) {
    Search* s = static_cast<Search*>(context);
    if (event_kind(r) != FD_EVENT_EXIT) return;
    if (number == s->scheduled && event_errorlevel(r) == pending_exit.errorlevel) s->scheduled_matches = true;
    if (!same_event(event_key_of(r, offset), pending_exit.event_key)) return;
    if (s->found < 0 || distance(number, s->scheduled) < distance(s->found, s->scheduled)) s->found = number;
}

// The open file and the record lock taken on it.
struct Marking {
    int handle;
    int32_t at;
    bool locked;
};

// Every lock is let go by hand before the close.
void let_go(Marking* m) {
    if (m->locked) dos_unlock(m->handle, static_cast<uint32_t>(m->at), FD_EVENT_SIZE);
    m->locked = false;
    if (m->handle >= 0) dos_close(m->handle);
    m->handle = -1;
}

enum MarkOutcome { MARK_DONE, MARK_ALREADY_RUN, MARK_FAILED, MARK_AGAIN };

MarkOutcome let_go_with(Marking* m, MarkOutcome outcome) {
    let_go(m);
    return outcome;
}

// The mark is not surely in the file: said in the form of the event file's
// other reports.
MarkOutcome failed(Marking* m) {
    err_file(event_file);
    return let_go_with(m, MARK_FAILED);
}

MarkOutcome failed_for(Marking* m, const char* reason) {
    char shown[CON_PLAIN_SIZE];
    err_printf("%s : %s\r\n", con_plain(event_file, shown, sizeof shown), reason);
    return let_go_with(m, MARK_FAILED);
}

bool open_exclusively(Marking* m) {
    return retry_conflicts(true, RETRY_CONFLICTS, [m] {
        return (m->handle = dos_open(event_file, DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL)) >= 0;
    });
}

// The record to mark in *number, -1 for none; false when the file could not
// be read. Not found as it was scheduled: an event edited in place keeps its
// number and errorlevel, and that record is marked (*by_number), so the
// edited event does not run again at the next start. Gone altogether:
// nothing in the file could run it again, so nothing is written and it runs,
// as it always has on DOS; a batch that reads 2 as a broken set-up stops.
bool find_record(int handle, int32_t* number, bool* by_number) {
    Search search{};
    if (!retry_conflicts(true, RETRY_CONFLICTS_AND_DEVICE_ERRORS, [handle, &search] {
            search = Search{pending_exit.event, -1, false};
            return dos_seek(handle, 0, DOS_SEEK_SET) == 0 && walk_records(handle, look_at, &search);
        }))
        return false;
    *by_number = search.found < 0;
    *number = *by_number ? (search.scheduled_matches ? search.scheduled : -1) : search.found;
    return true;
}

// The deny-all open keeps out programs that honour sharing modes; the
// record lock keeps out those that only lock records. Where the file
// system takes no locks at all, the open is all the guard there is.
bool lock_record(Marking* m) {
    return retry_conflicts(true, RETRY_CONFLICTS, [m] {
        m->locked = dos_lock(m->handle, static_cast<uint32_t>(m->at), FD_EVENT_SIZE) == 0;
        return m->locked || dos_error_number == DOS_ERRNO_NO_LOCKS;
    });
}

// 1: the record read; 0: the file ends before it; -1: the read failed.
int read_record(int h, int32_t at, FdEvent* rec) {
    if (dos_seek(h, at, DOS_SEEK_SET) != at) return -1;
    const int n = dos_read(h, rec->bytes, FD_EVENT_SIZE);
    return n == FD_EVENT_SIZE ? 1 : n < 0 ? -1 : 0;
}

int read_record_retried(int h, int32_t at, FdEvent* rec) {
    int got = -1;
    retry_conflicts(true, RETRY_CONFLICTS_AND_DEVICE_ERRORS, [&] { return (got = read_record(h, at, rec)) >= 0; });
    return got;
}

bool holds_scheduled(const FdEvent& rec, bool by_number) {
    if (event_kind(rec.bytes) != FD_EVENT_EXIT) return false;
    if (by_number) return event_errorlevel(rec.bytes) == pending_exit.errorlevel;
    return same_event(event_key_of(rec.bytes, pending_exit.event_key.offset), pending_exit.event_key);
}

// Another task sharing the file ran this occurrence first. `marked_before`:
// an earlier attempt wrote this mark, into a file that was then replaced; a
// new file that carries it (copied after that write) holds this program's
// own mark, not another task's.
bool run_by_another(const FdEvent& rec, uint32_t now, uint16_t date, bool marked_before) {
    const uint16_t mark = event_mark(rec.bytes);
    return occurrence_has_run(pending_exit.due, mark, now) && !(marked_before && mark == date);
}

// A failed seek must not let the record land elsewhere.
bool write_record(const Marking* m, const FdEvent& rec) {
    return dos_seek(m->handle, m->at, DOS_SEEK_SET) == m->at &&
           dos_write(m->handle, rec.bytes, FD_EVENT_SIZE) == FD_EVENT_SIZE;
}

enum ReadBack { READ_BACK_SAME, READ_BACK_NONE, READ_BACK_OTHER };

// What the record holds when read back after the flush: a file system that
// takes a write and keeps nothing is caught here.
ReadBack read_back(const Marking* m, const FdEvent& rec) {
    FdEvent back;
    const int got = read_record_retried(m->handle, m->at, &back);
    if (got < 0) return READ_BACK_NONE;
    if (got == 0 || std::memcmp(back.bytes, rec.bytes, FD_EVENT_SIZE) != 0) return READ_BACK_OTHER;
    return READ_BACK_SAME;
}

// A close that fails after the mark was read back (a network client's
// write-behind reported late) is said, and the event still runs.
MarkOutcome close_marked(Marking* m) {
    if (m->locked) dos_unlock(m->handle, static_cast<uint32_t>(m->at), FD_EVENT_SIZE);
    m->locked = false;
    const int h = m->handle;
    m->handle = -1;
    if (dos_close(h) != 0) err_file(event_file);
    return MARK_DONE;
}

// The marked record written, through to the disk, then read back from it.
// The file as read back decides: a flush that failed while the bytes are
// there (the page cache, a network server) is reported, and the event runs,
// since the next start would read the mark and never run this occurrence.
MarkOutcome store_mark(Marking* m, const FdEvent& rec, bool* marked_before) {
    if (!write_record(m, rec)) return failed(m);
    const bool flushed = dos_commit(m->handle) == 0;
    const int flush_error = dos_error_number;
    switch (read_back(m, rec)) {
    case READ_BACK_SAME: break;
    // A read-back that can't be had at all says nothing against the flush
    // that succeeded: the mark counts as stored, since failing now would
    // leave the occurrence marked and not run. After a failed flush nothing
    // says it is there.
    case READ_BACK_NONE:
        if (flushed) break;
        dos_error_number = flush_error;
        return failed(m);
    case READ_BACK_OTHER: return failed_for(m, "Mark not stored");
    }
    // An editor's save that renamed a new file over this one since the open:
    // the mark went into a file that is no longer the event file. (When that
    // can't be told, the file opened by the event file's name holds it.)
    if (dos_same_file(m->handle, event_file) == 0) {
        *marked_before = true;
        return let_go_with(m, MARK_AGAIN);
    }
    if (!flushed) {
        dos_error_number = flush_error;
        err_file(event_file);
    }
    return close_marked(m);
}

MarkOutcome mark_once(uint32_t now, bool* marked_before) {
    Marking m{-1, 0, false};
    int32_t number = -1;
    bool by_number = false;
    if (!open_exclusively(&m) || !find_record(m.handle, &number, &by_number)) return failed(&m);
    if (number < 0) return let_go_with(&m, MARK_DONE);
    m.at = number * FD_EVENT_SIZE;
    if (!lock_record(&m)) return failed(&m);

    // Read again under the lock: only now can nobody change it.
    FdEvent rec;
    const int got = read_record_retried(m.handle, m.at, &rec);
    if (got < 0) return failed(&m);
    // Changed between the search and the lock: searched for again.
    if (got == 0 || !holds_scheduled(rec, by_number)) return let_go_with(&m, MARK_AGAIN);
    uint16_t date;
    dos_time_to_packed(now, &date, nullptr);
    if (run_by_another(rec, now, date, *marked_before)) return let_go_with(&m, MARK_ALREADY_RUN);

    event_set_mark(rec.bytes, date);
    const MarkOutcome stored = store_mark(&m, rec, marked_before);
    // The "Event" line names the record that holds the mark.
    if (stored == MARK_DONE) pending_exit.event = number;
    return stored;
}

}  // namespace

EventMark mark_event(uint32_t now) {
    bool marked_before = false;
    for (int attempt = 0; attempt < MARK_ATTEMPTS; ++attempt) {
        switch (mark_once(now, &marked_before)) {
        case MARK_DONE: return EVENT_MARKED;
        case MARK_ALREADY_RUN: return EVENT_RUN_ALREADY;
        case MARK_FAILED: return EVENT_NOT_MARKED;
        case MARK_AGAIN: break;
        }
    }
    Marking none{-1, 0, false};
    failed_for(&none, "Changed while marking");
    return EVENT_NOT_MARKED;
}
