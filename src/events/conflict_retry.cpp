/*
 * Decides after a failed try whether another follows: the DOS error it left must be of a retried
 * kind, and the time since the start within the bound.
 */
#include "events/conflict_retry.h"

#include "console/clock_line.h"
#include "platform/common/dos_error.h"
#include "platform/dos_time.h"

bool conflict_failure() {
    return dos_error_code == DOSERR_SHARING_VIOLATION || dos_error_code == DOSERR_LOCK_VIOLATION;
}

ConflictRetry conflict_retry_start(bool waiting) {
    return ConflictRetry{dos_monotonic_ms(), waiting ? dos_time_now() : 0};
}

namespace {

bool pause_within_bound(ConflictRetry* retry) {
    // Checked before the pause, so one begun at 1999 ms still runs and allows a last try after the
    // bound.
    if (dos_monotonic_ms() - retry->started_ms >= CONFLICT_WAIT_MS) return false;
    bios_wait_ms(CONFLICT_PAUSE_MS);
    if (retry->shown != 0) {
        const uint32_t now = dos_time_now();
        // Pauses are shorter than a second, so most passes find it unchanged.
        if (now != retry->shown) show_clock(now);
        retry->shown = now;
    }
    return true;
}

bool retried_failure(RetriedFailures retried) {
    if (conflict_failure()) return true;
    return retried == RETRY_CONFLICTS_AND_DEVICE_ERRORS && dos_error_number == DOS_ERRNO_IO_ERROR;
}

}  // namespace

bool conflict_retry_again(ConflictRetry* retry, RetriedFailures retried) {
    return retried_failure(retried) && pause_within_bound(retry);
}
