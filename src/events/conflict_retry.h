// A sharing or lock conflict on the event file (another task's write-back, a
// network disk that holds a range while it writes) usually passes within
// moments. DOS itself tries a sharing conflict again before it reports it;
// this is that retry, sized for a network disk.
#pragma once
#include <cstdint>

enum : unsigned {
    CONFLICT_WAIT_MS = 2000,  // how long a conflict may last before it is reported
    CONFLICT_PAUSE_MS = 50,   // between two tries
};

struct ConflictRetry {
    uint64_t started_ms;
    uint32_t shown;  // the second the clock line shows; 0: no clock line (start-up)
};

// Before the first try. `waiting`: the wait loop runs, so the clock line goes
// on at its pace while a retry pauses.
ConflictRetry conflict_retry_start(bool waiting);
// After a failed try: true when it failed for a sharing or lock conflict
// (DOS code 32 or 33) and the bound has not passed; it has then paused, and
// the caller tries again. False: report the failure.
bool conflict_retry_again(ConflictRetry* retry);
// The same after a failed read, which is tried again for a device error
// too: a network disk's server can fail a read for a moment (DOS's critical
// error handler retries a read as well). A write is not tried again: a
// failed write may have lost what it was given, which only a failure tells.
bool conflict_retry_read_again(ConflictRetry* retry);
