#include "console/errors.h"
#include "events/events.h"
#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "platform/dos_time.h"

// Marks the record as fired on the day of `now`, if it is still the exit
// event that was scheduled. Other bytes go back exactly as they were read.
bool mark_event(uint32_t now) {
    const int h = dos_open(event_file, DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL);
    if (h < 0) {
        err_file(event_file);
        dos_exit(2);
    }
    const int32_t at = pending_exit.event * FD_EVENT_SIZE;
    // The deny-all open keeps out programs that honour sharing modes; the
    // record lock keeps out those that only lock records. A record someone
    // else has locked is treated like a file held open by another program:
    // nothing is written and the exit code is 2, so the event is neither
    // lost nor run unmarked (which would repeat it at every start today).
    if (dos_lock(h, static_cast<uint32_t>(at), FD_EVENT_SIZE) != 0) {
        err_file(event_file);
        dos_close(h);
        dos_exit(2);
    }
    FdEvent rec;
    if (dos_seek(h, at, DOS_SEEK_SET) == at && dos_read(h, rec.bytes, FD_EVENT_SIZE) == FD_EVENT_SIZE &&
        rec.bytes[EV_KIND] == FD_EVENT_EXIT && rec.bytes[EV_ERRORLEVEL] == pending_exit.errorlevel) {
        uint16_t date;
        dos_time_to_packed(now, &date, nullptr);
        rec.bytes[EV_LAST_RUN] = static_cast<uint8_t>(date);
        rec.bytes[EV_LAST_RUN + 1] = static_cast<uint8_t>(date >> 8);
        // A failed seek must not let the record land elsewhere.
        if (dos_seek(h, at, DOS_SEEK_SET) == at) dos_write(h, rec.bytes, FD_EVENT_SIZE);
    }
    dos_unlock(h, static_cast<uint32_t>(at), FD_EVENT_SIZE);
    dos_close(h);
    return true;
}

