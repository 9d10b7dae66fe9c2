// The mark of a fired event in its record of the event file.
#pragma once
#include <cstdint>

enum EventMark {
    EVENT_MARKED,       // the mark is in the file, or the event is gone from it: the event runs
    EVENT_RUN_ALREADY,  // another task sharing the file fired this occurrence: it must not run twice
    EVENT_NOT_MARKED,   // the mark is not surely in the file: reported, and the event must not run
};

// At the firing of the scheduled event: marks its record with the date of
// `now`, written, flushed and read back. EVENT_NOT_MARKED, after the report,
// whenever the mark is not surely in the file at the event file's path (held
// past the retry, a full disk, a device failure): no errorlevel is given for
// an event whose record could not be marked. The file as read back decides:
// a flush or close that fails with the mark read back is reported on a line
// of its own, and the event runs. An event gone from the file (no record
// holds it) gets no mark, and runs.
EventMark mark_event(uint32_t now);
