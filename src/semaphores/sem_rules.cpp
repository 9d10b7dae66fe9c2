/*
 * Turns semaphore names and settings entries into search paths, due times and errorlevels. Paths
 * are all joined by sem_in_directory, which falls back to the semaphore directory when a name
 * brings neither drive nor directory. sem_path splits a configured name for the search; the same
 * drive and directory then go to sem_exit_path with a found name, so both land in one place.
 */
#include "semaphores/sem_rules.h"

#include <cstdio>
#include <cstring>

#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "platform/common/dos_find.h"
#include "platform/common/dos_number.h"
#include "platform/common/dos_path_split.h"

namespace {

static_assert(int{DOS_PATH_NAME_MAX} < int{SEM_PATH_SIZE} && int{DOS_PATH_DIRECTORY_MAX} < int{SEM_DIRECTORY_SIZE},
              "a name within the limits fits the outputs");

// snprintf returns the length without the terminator, so a result equal to `size` was already cut:
// 80 characters don't fit 80 bytes.
bool fits(int formatted, size_t size) { return formatted >= 0 && static_cast<size_t>(formatted) < size; }

// The number named by the text after a dot of a found name. A name without a
// dot has no extension to convert: errorlevel 0, as for an extension
// without digits.
int16_t extension_number(const char* dot) { return dot ? dos_atoi16(dot + 1) : int16_t{0}; }

}  // namespace

// No separator is added between the parts, so `directory` and `semaphore_dir` must bring their
// own. A path that doesn't fit is emptied, as a cut one could name another file.
int sem_in_directory(const char* drive, const char* directory, const char* name, char* out, unsigned size) {
    const int n = drive[0] || directory[0] ? std::snprintf(out, size, "%s%s%s", drive, directory, name)
                                           : std::snprintf(out, size, "%s%s", semaphore_dir, name);
    if (fits(n, size)) return 0;
    if (size) out[0] = '\0';
    return -1;
}

int sem_path(const char* name, char* search_path, char* drive, char* directory) {
    search_path[0] = drive[0] = directory[0] = '\0';
    // Longer names would be split on their first 79 characters only and so
    // name another file; they are never searched (the settings reader
    // refuses the ones it sees).
    const DosPathParts parts = dos_path_split(name);
    if (!parts.name_fits || !parts.directory_fits) return -1;
    // These copies check nothing themselves: the directory's length is bounded by the test above
    // and the static_assert.
    std::memcpy(drive, name, parts.drive_length);
    drive[parts.drive_length] = '\0';
    std::memcpy(directory, name + parts.directory_offset, parts.directory_length);
    directory[parts.directory_length] = '\0';
    if (sem_in_directory(drive, directory, name + parts.name_offset, search_path, SEM_PATH_SIZE) == 0) return 0;
    // Reached when `semaphore_dir` makes a short name too long; all three outputs are then empty.
    drive[0] = directory[0] = '\0';
    return -1;
}

void sem_search_directory(const char* drive, const char* directory, char* out, unsigned size) {
    sem_in_directory(drive, directory, "", out, size);
}

bool sem_any_file(const char* search_path) {
    DosFindData f;
    if (dos_find_first(search_path, &f) != 0) return false;
    dos_find_close(&f);
    return true;
}

int sem_exit_path(const char* name, const char* drive, const char* directory, char* path) {
    return sem_in_directory(drive, directory, name, path, SEM_PATH_SIZE);
}

// A nonzero `sincetime` counts from the file's time and overrules `waittime`: time 1000 and
// `sincetime` 60 give 1060, whatever `now` is.
uint32_t sem_due(const ExitEntry* e, uint32_t time, uint32_t now) {
    return e->sincetime != 0 ? time + static_cast<uint32_t>(e->sincetime) : now + static_cast<uint32_t>(e->waittime);
}

// A configured errorlevel of 0 means the extension decides, read after the first dot. Only the low
// byte is kept: 300 becomes 44.
uint8_t sem_errorlevel(const ExitEntry* e, const char* name) {
    const int level = e->errorlevel != 0 ? e->errorlevel : extension_number(std::strchr(name, '.'));
    return static_cast<uint8_t>(level & 0xFF);
}

bool sem_extension_gives_zero(const char* semaphore) {
    const char* name = semaphore + dos_path_split(semaphore).name_offset;
    const char* dot = std::strchr(name, '.');
    if (!dot) return true;
    const char c = dot[1];
    // A wildcard may match a digit, and a sign or space may precede one, so false means only that
    // a number is possible.
    const bool may_count = (c >= '0' && c <= '9') || c == '*' || c == '?' || c == '+' || c == '-' || c == ' ';
    return !may_count && dos_atoi16(dot + 1) == 0;
}

SemIfNotExist sem_ifnotexist(const ExitEntry* e, char* directory) {
    if (directory) directory[0] = '\0';
    if (!e->ifnotexist[0]) return SEM_IFNOT_NONE;
    char search[SEM_PATH_SIZE], drive[SEM_DRIVE_SIZE], dir[SEM_DIRECTORY_SIZE];
    if (sem_path(e->ifnotexist, search, drive, dir) != 0) return SEM_IFNOT_UNSEARCHABLE;
    // Filled before the search, so the caller has the directory whether or not a file is there.
    if (directory) sem_search_directory(drive, dir, directory, SEM_PATH_SIZE);
    return sem_any_file(search) ? SEM_IFNOT_PRESENT : SEM_IFNOT_ABSENT;
}

void sem_exit_name(char* out, unsigned size) { std::snprintf(out, size, "FDXIT%d.*", task_number()); }

int sem_exit_pattern(char* pattern) {
    char name[32];
    sem_exit_name(name, sizeof name);
    return sem_exit_found_path(name, pattern);
}

int sem_exit_found_path(const char* name, char* path) { return sem_in_directory("", "", name, path, SEM_PATH_SIZE); }

// Reads after the last dot, unlike sem_errorlevel, and keeps all 16 bits.
int16_t sem_exit_errorlevel(const char* name) { return extension_number(std::strrchr(name, '.')); }
