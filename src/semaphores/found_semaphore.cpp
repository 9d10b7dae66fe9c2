#include "semaphores/found_semaphore.h"

#include <cstdio>
#include <cstring>

#include "console/clock_line.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/service_status.h"
#include "events/pending_exit.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "platform/common/dos_calendar.h"
#include "platform/common/dos_error.h"
#include "platform/common/dos_find.h"
#include "platform/common/dos_found_entry.h"
#include "platform/common/dos_number.h"
#include "platform/common/dos_path_split.h"
#include "platform/common/text_copy.h"
#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "semaphores/undeletable.h"

ScheduledSemaphore scheduled_semaphore;

namespace {

static_assert(int{DOS_PATH_NAME_MAX} < int{SEM_PATH_SIZE} && int{DOS_PATH_DIRECTORY_MAX} < int{SEM_DIRECTORY_SIZE},
              "a name within the limits fits the outputs");

bool fits(int formatted, size_t size) { return formatted >= 0 && static_cast<size_t>(formatted) < size; }

// The number named by the text after a dot of a found name. A name without a
// dot has no extension to convert: errorlevel 0, as for an extension
// without digits.
int16_t extension_number(const char* dot) { return dot ? dos_atoi16(dot + 1) : int16_t{0}; }

}  // namespace

// ---- The rules ----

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

void sem_search_directory(const char* drive, const char* directory, char* out, unsigned size) {
    if (drive[0] || directory[0])
        std::snprintf(out, size, "%s%s", drive, directory);
    else
        text_copy(out, size, semaphore_dir);
}

bool sem_any_file(const char* search_path) {
    DosFindData f;
    if (dos_find_first(search_path, &f) != 0) return false;
    dos_find_close(&f);
    return true;
}

int sem_exit_path(const char* name, const char* drive, const char* directory, char* path) {
    const int n = drive[0] || directory[0] ? std::snprintf(path, SEM_PATH_SIZE, "%s%s%s", drive, directory, name)
                                           : std::snprintf(path, SEM_PATH_SIZE, "%s%s", semaphore_dir, name);
    return fits(n, SEM_PATH_SIZE) ? 0 : -1;
}

uint32_t sem_due(const ExitEntry* e, uint32_t time, uint32_t now) {
    return e->sincetime != 0 ? time + static_cast<uint32_t>(e->sincetime) : now + static_cast<uint32_t>(e->waittime);
}

uint8_t sem_errorlevel(const ExitEntry* e, const char* name) {
    const int level = e->errorlevel != 0 ? e->errorlevel : extension_number(std::strchr(name, '.'));
    return static_cast<uint8_t>(level & 0xFF);
}

bool sem_extension_gives_zero(const char* semaphore) {
    const char* name = semaphore + dos_path_split(semaphore).name_offset;
    const char* dot = std::strchr(name, '.');
    if (!dot) return true;
    const char c = dot[1];
    const bool may_count = (c >= '0' && c <= '9') || c == '*' || c == '?' || c == '+' || c == '-' || c == ' ';
    return !may_count && dos_atoi16(dot + 1) == 0;
}

void sem_exit_name(char* out, unsigned size) { std::snprintf(out, size, "FDXIT%d.*", task_number()); }

int sem_exit_pattern(char* pattern) {
    char name[32];
    sem_exit_name(name, sizeof name);
    if (fits(std::snprintf(pattern, SEM_PATH_SIZE, "%s%s", semaphore_dir, name), SEM_PATH_SIZE)) return 0;
    pattern[0] = '\0';
    return -1;
}

int sem_exit_found_path(const char* name, char* path) {
    return fits(std::snprintf(path, SEM_PATH_SIZE, "%s%s", semaphore_dir, name), SEM_PATH_SIZE) ? 0 : -1;
}

int16_t sem_exit_errorlevel(const char* name) { return extension_number(std::strrchr(name, '.')); }

// ---- The actions ----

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
