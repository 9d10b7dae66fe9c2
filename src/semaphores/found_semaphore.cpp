#include "semaphores/found_semaphore.h"

#include <cstdio>
#include <cstring>

#include "console/clock_line.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/service_status.h"
#include "events/pending_exit.h"
#include "platform/common/dos_calendar.h"
#include "platform/common/dos_error.h"
#include "platform/dos_process.h"
#include "semaphores/undeletable.h"

ScheduledSemaphore scheduled_semaphore;

// An FD exit semaphore ends the process at once, bypassing the scheduled
// exit. Not tried: the search goes on.
bool sem_take_start(const char* name, const DosFoundEntry* found, uint32_t time, uint32_t size, uint32_t now) {
    // A host name too long for the path buffer counts as no file; the
    // first one that fits and can be taken is the one that counts.
    char path[SEM_PATH_SIZE];
    if (sem_exit_found_path(name, path) != 0 || !undeletable_retry_due(found, time, size, now)) return false;
    dos_hold_breaks();  // the semaphore taken and the exit with its errorlevel go together
    return true;
}

bool sem_take_outcome(const char* name, const DosFoundEntry* found, uint32_t time, uint32_t size, int code,
                      uint32_t now) {
    if (code == 0) return true;
    // Not taken, and the search goes on. A file gone already was taken by
    // someone else. One that can't be deleted would end every later start
    // at once, so the program waits on instead: it is reported once, and
    // tried again without a word when it changes or a minute has passed,
    // so that it is taken as soon as it can be deleted.
    dos_release_breaks();
    if (code == DOSERR_FILE_NOT_FOUND || undeletable_known(found)) return false;
    undeletable_add(found, time, size, now);
    char path[SEM_PATH_SIZE];
    if (sem_exit_found_path(name, path) != 0) return false;
    dos_error_number = code;
    err_code(ERR_DELETE, path);
    show_clock(now);
    return false;
}

void sem_exit_taken(const char* name) {
    const int16_t level = sem_exit_errorlevel(name);
    sem_exit_line(name, level);
    dos_exit(level);
}

// A file whose deletion failed at its exit is passed by while it stays:
// scheduled again, it would fail again at every exit it came due for.
bool sem_passed_by(const ExitEntry* e, const DosFoundEntry* found) {
    return e->deletesemaphore && undeletable_known(found);
}

void sem_schedule(const ExitEntry* e, const char* name, uint32_t time, const DosFoundEntry* found, const char* drive,
                  const char* directory, uint32_t now, uint32_t clock) {
    if (sem_passed_by(e, found)) return;
    const uint32_t due = sem_due(e, time, now);
    char path[SEM_PATH_SIZE];
    if (sem_exit_path(name, drive, directory, path) != 0) return;  // a name that doesn't fit counts as no file
    const uint8_t level = sem_errorlevel(e, name);
    if (!sem_offer(due, level, path, e->deletesemaphore, found)) return;

    DosTm tm;
    dos_time_split(due, &tm);
    char shown[CON_PLAIN_SIZE];
    con_printf("Semaphore %s found, errorlevel %d, at %02d%02d%02d %02d:%02d:%02d\r\n",
               con_plain(name, shown, sizeof shown), level, tm.year % 100, tm.mon + 1, tm.mday, tm.hour, tm.min,
               tm.sec);
    status_semaphore_found(name, level, due);
    show_clock(clock);
}

bool sem_offer(uint32_t due, uint8_t errorlevel, const char* path, uint16_t delete_semaphore,
               const DosFoundEntry* found) {
    const size_t n = std::strlen(path);
    if (n >= sizeof scheduled_semaphore.path || !pending_exit_offer(due, errorlevel)) return false;
    std::memcpy(scheduled_semaphore.path, path, n + 1);
    scheduled_semaphore.delete_semaphore = delete_semaphore;
    scheduled_semaphore.entry = *found;
    return true;
}

bool sem_exit_scheduled() { return scheduled_semaphore.path[0] != '\0'; }

void sem_pass_by_scheduled() {
    err_code(ERR_DELETE, scheduled_semaphore.path);
    undeletable_add(&scheduled_semaphore.entry, 0, 0, 0);
    scheduled_semaphore.path[0] = '\0';
}

void sem_drop_scheduled() { scheduled_semaphore.path[0] = '\0'; }

void sem_exit_line(const char* name, int errorlevel) {
    char shown[CON_PLAIN_SIZE];
    con_printf("Semaphore %s, exiting with errorlevel %d\r\n", con_plain(name, shown, sizeof shown), errorlevel);
}
