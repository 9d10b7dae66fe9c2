#include "semaphores/scheduled_take.h"

#include "platform/common/dos_error.h"
#include "semaphores/found_semaphore.h"
#include "semaphores/scan_handoff.h"

// A file gone by the time of its exit was taken by another instance that
// scheduled it too (or removed by hand): its exit is no longer this one's,
// and the schedule is what it would be without it. One that can't be
// deleted would end every later start at once, so its exit is not taken.
ScheduledTake sem_take_scheduled() {
    if (!scheduled_semaphore.delete_semaphore) return SEM_TAKEN;
    const int code = scan_handoff_delete(&scheduled_semaphore.entry, scheduled_semaphore.path);
    if (code == 0) return SEM_TAKEN;
    if (code == SCAN_HANDOFF_BUSY) return SEM_LATER;
    if (code == DOSERR_FILE_NOT_FOUND) return SEM_GONE;
    dos_error_number = code;
    return SEM_REFUSED;
}
