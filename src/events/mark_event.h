// The mark of a fired event in its record of the event file.
#pragma once
#include <cstdint>

// At the firing of the scheduled event: marks its record with the date of
// `now`, written, flushed and read back. Ends the process with 2, after the
// report, whenever the mark is not surely in the file at the event file's
// path (held past the retry, a full disk, a device failure): no errorlevel
// is given for an event whose record could not be marked. The file as read
// back decides: a flush or close that fails with the mark read back is
// reported on a line of its own, and the event runs. An event gone from the
// file (no record holds it) gets no mark, and runs.
// False when this occurrence has run already (another task sharing the file
// fired it): the schedule has then been loaded anew and shown, and the
// program waits on.
bool mark_event(uint32_t now);
