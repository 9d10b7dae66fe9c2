#include "events/pending_exit.h"

#include <cstring>

#include "console/exit_codes.h"

PendingExit pending_exit;

void pending_exit_clear() {
    pending_exit.due = NOTHING_DUE;
    pending_exit.errorlevel = ERRORLEVEL_NOTHING_SCHEDULED;
    pending_exit.event = -1;
    pending_exit.semaphore_path[0] = '\0';
}

void pending_exit_schedule_event(uint32_t due, uint8_t errorlevel, int32_t event, const EventKey& key) {
    pending_exit.semaphore_path[0] = '\0';
    pending_exit.due = due;
    pending_exit.errorlevel = errorlevel;
    pending_exit.event = event;
    if (event >= 0) pending_exit.event_key = key;
}

bool pending_exit_offer_semaphore(uint32_t due, uint8_t errorlevel, const char* path, uint16_t delete_semaphore,
                                  const DosFoundEntry* found) {
    const size_t n = std::strlen(path);
    if (!exit_is_earlier(due, pending_exit.due) || n >= sizeof pending_exit.semaphore_path) return false;
    pending_exit.due = due;
    pending_exit.errorlevel = errorlevel;
    pending_exit.event = -1;
    std::memcpy(pending_exit.semaphore_path, path, n + 1);
    pending_exit.delete_semaphore = delete_semaphore;
    pending_exit.semaphore_entry = *found;
    return true;
}
