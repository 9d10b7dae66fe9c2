// The mark of a fired event in its record of the event file.
#pragma once
#include <cstdint>

// At the firing of the scheduled event: marks its record with the date of
// `now`, written, flushed and read back. Ends the process with 2, after the
// report, whenever the mark is not surely in the file at the event file's
// path (held past the retry, a full disk, a device failure, the event gone
// from the file): no errorlevel is given for an event that is not marked.
// False when this occurrence has run already (another task sharing the file
// fired it): the schedule has then been loaded anew and shown, and the
// program waits on.
bool mark_event(uint32_t now);
