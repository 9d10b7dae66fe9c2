// Reading an event file's records in order, in large blocks.
#pragma once
#include <cstdint>

// The write-back seeks to number x 22 with a signed 32-bit offset, so no
// record beyond that reach is ever looked at.
enum : int32_t { EVENT_MAX_RECORDS = INT32_MAX / 22 };

// Each record is handed to `take` with its number and the time offset in
// effect there (from the last '@' record before it, 0 before the first).
using RecordTaker = void (*)(const uint8_t* record, int32_t number, int32_t offset, void* context);

// From the handle's position to the end of the file; a read error ends the
// walk like the end does, and a trailing piece shorter than a record is no record.
void walk_records(int handle, RecordTaker take, void* context);
