#include "semaphores/sem_watch.h"

#include <cstdio>
#include <cstring>

#include "console/clock_line.h"
#include "console/console.h"
#include "console/errors.h"
#include "events/events.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "platform/common/dos_path_split.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "platform/dos_number.h"
#include "platform/dos_process.h"
#include "platform/dos_time.h"
#include "semaphores/exit_watch.h"
#include "semaphores/scan_handoff.h"
#include "semaphores/sem_scan.h"
#include "semaphores/undeletable.h"
#include "settings/settings.h"

namespace {

enum { SCAN_SPACING = 10 };
static_assert(int{DOS_PATH_NAME_MAX} < int{SEM_PATH_SIZE} && int{DOS_PATH_DIRECTORY_MAX} < int{SEM_DIRECTORY_SIZE},
              "a name within the limits fits the outputs");

uint32_t last_check = 0;

bool fits(int formatted, size_t size) { return formatted >= 0 && static_cast<size_t>(formatted) < size; }

// The number named by the text after a dot of a found name. A name without a
// dot has no extension to convert: errorlevel 0, as for an extension
// without digits.
int16_t extension_number(const char* dot) { return dot ? dos_atoi16(dot + 1) : int16_t{0}; }

// True when any file matches (an ifnotexist condition). A name that does not
// fit the work space counts as no file.
bool any_file(const char* name) {
    char search[SEM_PATH_SIZE], drive[SEM_DRIVE_SIZE], directory[SEM_DIRECTORY_SIZE];
    if (sem_path(name, search, drive, directory) != 0) return false;
    DosFindData f;
    if (dos_find_first(search, &f) != 0) return false;
    dos_find_close(&f);
    return true;
}

}  // namespace

// An FD exit semaphore ends the process at once, bypassing the scheduled
// exit. False when it could not be taken: the search goes on.
bool sem_take_exit(const char* name, const DosFoundEntry* found, uint32_t now) {
    // A host name too long for the path buffer counts as no file; the
    // first one that fits and can be taken is the one that counts.
    char path[SEM_PATH_SIZE];
    if (sem_exit_found_path(name, path) != 0) return false;
    const bool known = undeletable_known(found);
    dos_hold_breaks();  // the semaphore taken and the exit with its errorlevel go together
    if (dos_delete_found(found) != 0) {
        // Not taken, and the search goes on. A file gone already was
        // taken by someone else. One that can't be deleted would end
        // every later start at once, so the program waits on instead:
        // it is reported once, and tried again at every scan without a
        // word, so that it is taken as soon as it can be deleted.
        dos_release_breaks();
        if (dos_error_number != DOSERR_FILE_NOT_FOUND && !known) {
            undeletable_add(found);
            err_code(ERR_DELETE, path);
            show_clock(now);
        }
        return false;
    }
    return true;
}

void sem_exit_taken(const char* name) {
    const int16_t level = extension_number(std::strrchr(name, '.'));
    char shown[CON_PLAIN_SIZE];
    con_printf("Semaphore %s, exiting with errorlevel %d\r\n", con_plain(name, shown, sizeof shown), level);
    dos_exit(level);
}

void sem_schedule(const ExitEntry* e, const char* name, uint32_t time, const DosFoundEntry* found, const char* drive,
                  const char* directory, uint32_t now, uint32_t clock) {
    // A file whose deletion failed at its exit is passed by while it stays:
    // scheduled again, it would fail again at every exit it came due for.
    if (e->deletesemaphore && undeletable_known(found)) return;
    const uint32_t due = sem_due(e, time, now);
    char path[SEM_PATH_SIZE];
    if (sem_exit_path(name, drive, directory, path) != 0) return;  // a name that doesn't fit counts as no file
    const int level = e->errorlevel != 0 ? e->errorlevel : extension_number(std::strchr(name, '.'));
    if (!pending_exit_offer_semaphore(due, static_cast<uint8_t>(level & 0xFF), path, e->deletesemaphore, found)) return;

    DosTm tm;
    dos_time_split(due, &tm);
    char shown[CON_PLAIN_SIZE];
    con_printf("Semaphore %s found, errorlevel %d, at %02d%02d%02d %02d:%02d:%02d\r\n",
               con_plain(name, shown, sizeof shown), pending_exit.errorlevel, tm.year % 100, tm.mon + 1, tm.mday,
               tm.hour, tm.min, tm.sec);
    show_clock(clock);
}

uint32_t sem_due(const ExitEntry* e, uint32_t time, uint32_t now) {
    return e->sincetime != 0 ? time + static_cast<uint32_t>(e->sincetime) : now + static_cast<uint32_t>(e->waittime);
}

int sem_exit_path(const char* name, const char* drive, const char* directory, char* path) {
    const int n = drive[0] || directory[0] ? std::snprintf(path, SEM_PATH_SIZE, "%s%s%s", drive, directory, name)
                                           : std::snprintf(path, SEM_PATH_SIZE, "%s%s", semaphore_dir, name);
    return fits(n, SEM_PATH_SIZE) ? 0 : -1;
}

void sem_watch_entry(const ExitEntry* e, uint32_t now) {
    if (!e->semaphore[0]) return;
    if (e->ifnotexist[0]) {
        scan_reading(e->ifnotexist);
        if (any_file(e->ifnotexist)) return;
    }
    char search[SEM_PATH_SIZE], drive[SEM_DRIVE_SIZE], directory[SEM_DIRECTORY_SIZE];
    if (sem_path(e->semaphore, search, drive, directory) != 0) return;
    scan_reading(e->semaphore);
    DosFindData f;
    for (int r = dos_find_first(search, &f); r == 0; r = dos_find_next(&f))
        scan_schedule(e, f.name, f.time, &f.found, drive, directory, now);
}

namespace {

// A scheduled semaphore whose deletion failed at its exit, noted by the
// firing; taken over at once, so that no scan schedules it again.
void take_over_undeletable() {
    if (!pending_exit.undeletable.name[0]) return;
    undeletable_add(&pending_exit.undeletable);
    pending_exit.undeletable.name[0] = '\0';
}

}  // namespace

void sem_spacing_reset() {
    last_check = 0;
    scan_handoff_reset();
}

int sem_path(const char* name, char* search_path, char* drive, char* directory) {
    search_path[0] = drive[0] = directory[0] = '\0';
    // Longer names would be split on their first 79 characters only and so
    // name another file; they are never searched (the settings reader
    // refuses the ones it sees).
    const DosPathParts parts = dos_path_split(name);
    if (!parts.name_fits || !parts.directory_fits) return -1;

    if (parts.name_offset) {
        std::memcpy(search_path, name, parts.length + 1);
    } else if (!fits(std::snprintf(search_path, SEM_PATH_SIZE, "%s%s", semaphore_dir, name), SEM_PATH_SIZE)) {
        search_path[0] = '\0';
        return -1;
    }
    std::memcpy(drive, name, parts.drive_length);
    drive[parts.drive_length] = '\0';
    std::memcpy(directory, name + parts.directory_offset, parts.directory_length);
    directory[parts.directory_length] = '\0';
    return 0;
}

void sem_poll(uint32_t now) {
    take_over_undeletable();
    // A scan that has not come back is waited for, and none starts meanwhile.
    if (scan_handoff_out()) {
        if (scan_handoff_follow(now)) undeletable_scan_end();
        return;
    }
    // A clock set back below the last scan (daylight saving, a correction)
    // starts the spacing anew; otherwise no semaphore would be seen until the
    // clock passed the old scan time again.
    if (now >= last_check && now - last_check < SCAN_SPACING) return;
    last_check = now;
    undeletable_scan_begin();
    if (scan_handoff_start(now)) undeletable_scan_end();
}
