// What a semaphore file that the watch finds means: where a name is
// searched, the found file's path, its due time and its errorlevel, the FD
// exit semaphores' pattern, an entry's ifnotexist condition. Rules only: they
// touch no state of the program's thread (the console, the scheduled exit,
// the process), so the scan calls them wherever it runs; the searches among
// them read the disk where they are called. One rule for the scan, its
// searches of one entry and tarvik --check.
#pragma once
#include <cstdint>

#include "settings/settings.h"

// Sizes of the outputs of sem_path: the search path, the drive ("C:") and the
// directory part (up to 65 characters, the trailing separator included).
enum { SEM_PATH_SIZE = 128, SEM_DRIVE_SIZE = 3, SEM_DIRECTORY_SIZE = 66 };

// Where a name is: behind its drive and directory as written, or in the
// semaphore directory when it has neither (a bare name). `name` may be
// empty for the directory alone. 0, or -1 (`out` empty) when that does not
// fit `size` bytes.
int sem_in_directory(const char* drive, const char* directory, const char* name, char* out, unsigned size);
// Splits a configured name into the search path and its drive and directory
// parts. 0, or -1 (all three outputs empty) when the name does not fit them.
int sem_path(const char* name, char* search_path, char* drive, char* directory);
// The directory that a configured name with those parts is searched in.
void sem_search_directory(const char* drive, const char* directory, char* out, unsigned size);
// Whether any file matches the search path.
bool sem_any_file(const char* search_path);
// The full path of a file found for a configured name: 0, or -1 when it
// doesn't fit (such a file counts as no file).
int sem_exit_path(const char* name, const char* drive, const char* directory, char* path);
// When a file with that time stamp, found by the scan of `now`, makes the
// entry's exit due.
uint32_t sem_due(const ExitEntry* e, uint32_t time, uint32_t now);
// The errorlevel that a file found for the entry schedules: the entry's,
// else the number after the file name's first dot; its low 8 bits.
uint8_t sem_errorlevel(const ExitEntry* e, const char* name);
// Whether every file a configured name can find gives errorlevel 0 through
// its extension: the text after the name's first dot, converted as above,
// can hold no digits (none there, or a letter first).
bool sem_extension_gives_zero(const char* semaphore);

// An entry's ifnotexist condition as it stands now: the entry is held while
// a file matches its name. A name that does not fit the work space is never
// searched, so it never holds the entry.
enum SemIfNotExist {
    SEM_IFNOT_NONE,          // no condition
    SEM_IFNOT_UNSEARCHABLE,  // a name that does not fit
    SEM_IFNOT_ABSENT,        // no file matches: the entry is watched
    SEM_IFNOT_PRESENT,       // a file matches: the entry is held
};
// Searches the condition; `directory` (SEM_PATH_SIZE bytes, unless null)
// gets the directory searched ("" when not searched).
SemIfNotExist sem_ifnotexist(const ExitEntry* e, char* directory);

// The FD exit semaphores' name, FDXIT<task>.*, into `out`.
void sem_exit_name(char* out, unsigned size);
// That name in the semaphore directory, into `pattern` (SEM_PATH_SIZE
// bytes): 0, or -1 (the pattern empty) when it does not fit.
int sem_exit_pattern(char* pattern);
// The full path of a found FD exit semaphore: 0, or -1 when it does not fit
// (such a name counts as no file).
int sem_exit_found_path(const char* name, char* path);
// The errorlevel an FD exit semaphore names: the number after its last
// dot; 0 without one.
int16_t sem_exit_errorlevel(const char* name);
