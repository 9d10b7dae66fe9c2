// Reading an event file's records in order, in large blocks.
#pragma once
#include <cstdint>
#include <cstring>

#include "events/event_record.h"
#include "platform/dos_file.h"

// The write-back seeks to number x 22 with a signed 32-bit offset, so no
// record beyond that reach is ever looked at.
enum : int32_t { EVENT_MAX_RECORDS = INT32_MAX / 22 };

// The block the records are read into: 2978 records are 65,516 bytes, just
// under the 64 KiB that one DOS read can move.
enum { EVENT_RECORDS_PER_READ = 2978 };
extern uint8_t event_block[EVENT_RECORDS_PER_READ * FD_EVENT_SIZE];

// Each record is handed to `take(record, number, offset)` with its number
// and the time offset in effect there (from the last '@' record before it, 0
// before the first), from the handle's position to the end of the file; a
// trailing piece shorter than a record is no record. False when a read
// failed: the records taken so far are not the file's (the failure is left
// in the error number). A template, so that the search's test of each
// record is compiled into the loop: it runs for every record of the file.
template <typename Take>
bool walk_records_with(int handle, Take&& take) {
    int32_t number = 0;
    int32_t offset = 0;
    unsigned have = 0;
    while (number < EVENT_MAX_RECORDS) {
        const unsigned asked = static_cast<unsigned>(sizeof event_block) - have;
        const int n = dos_read(handle, event_block + have, asked);
        if (n < 0) return false;
        if (n == 0) break;
        // A read comes back short only at the end of the file: no further
        // read is needed to learn that.
        const bool last = static_cast<unsigned>(n) < asked;
        have += static_cast<unsigned>(n);
        // The whole records in the block, counted once.
        unsigned records = have / FD_EVENT_SIZE;
        if (records > static_cast<unsigned>(EVENT_MAX_RECORDS - number))
            records = static_cast<unsigned>(EVENT_MAX_RECORDS - number);
        const unsigned used = records * FD_EVENT_SIZE;
        const uint8_t* r = event_block;
        for (const uint8_t* end = r + used; r != end; r += FD_EVENT_SIZE) {
            if (event_kind(r) == FD_EVENT_OFFSET) offset = (event_hour(r) * 60 + event_minute(r)) * 60;
            take(r, number++, offset);
        }
        if (last) break;
        std::memmove(event_block, event_block + used, have - used);
        have -= used;
    }
    return true;
}

using RecordTaker = void (*)(const uint8_t* record, int32_t number, int32_t offset, void* context);
inline bool walk_records(int handle, RecordTaker take, void* context) {
    return walk_records_with(
        handle, [&](const uint8_t* r, int32_t number, int32_t offset) { take(r, number, offset, context); });
}
