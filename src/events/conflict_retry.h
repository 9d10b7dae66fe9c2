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

// The last failure was a sharing or lock conflict (DOS code 32 or 33).
bool conflict_failure();

// The failures tried again. A read is tried again for a device error too: a
// network disk's server can fail a read for a moment (DOS's critical error
// handler retries a read as well). A write is not tried again: a failed
// write may have lost what it was given, which only a failure tells.
enum RetriedFailures { RETRY_CONFLICTS, RETRY_CONFLICTS_AND_DEVICE_ERRORS };

struct ConflictRetry {
    uint64_t started_ms;
    uint32_t shown;  // the second the clock line shows; 0: no clock line (start-up)
};

// Before the first try. `waiting`: the wait loop runs, so the clock line goes
// on at its pace while a retry pauses.
ConflictRetry conflict_retry_start(bool waiting);
// After a failed try: true when its failure is one of `retried` and the
// bound has not passed; it has then paused, and the caller tries again.
// False: report the failure.
bool conflict_retry_again(ConflictRetry* retry, RetriedFailures retried);

// Calls `attempt` (true: it succeeded) until it succeeds, or fails in a way
// that is not tried again, or the bound passes: whether it succeeded. The
// last failure's error number is left for the report.
template <class Attempt>
bool retry_conflicts(bool waiting, RetriedFailures retried, Attempt&& attempt) {
    ConflictRetry retry = conflict_retry_start(waiting);
    while (!attempt())
        if (!conflict_retry_again(&retry, retried)) return false;
    return true;
}
