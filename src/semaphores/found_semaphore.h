// What a semaphore file that the watch finds means, and what is done with
// it: where a name is searched, the found file's path, its due time and its
// errorlevel, the FD exit semaphores' pattern; and the actions on a found
// file (take, schedule, delete at the exit, pass by). One rule for the
// scan, its searches of one entry and tarvik --check.
#pragma once
#include <cstdint>

#include "platform/common/dos_found_entry.h"
#include "settings/settings.h"

// Sizes of the outputs of sem_path: the search path, the drive ("C:") and the
// directory part (up to 65 characters, the trailing separator included).
enum { SEM_PATH_SIZE = 128, SEM_DRIVE_SIZE = 3, SEM_DIRECTORY_SIZE = 66 };

// ---- The rules ----

// Splits a configured name into the search path and its drive and directory
// parts. 0, or -1 (all three outputs empty) when the name does not fit them.
int sem_path(const char* name, char* search_path, char* drive, char* directory);
// The directory that a configured name with those parts is searched in:
// its own, or the semaphore directory for a bare name.
void sem_search_directory(const char* drive, const char* directory, char* out, unsigned size);
// Whether any file matches the search path (an ifnotexist condition).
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

// The FD exit semaphores' name, FDXIT<task>.*, into `out`.
void sem_exit_name(char* out, unsigned size);
// That name behind the semaphore directory, into `pattern` (SEM_PATH_SIZE
// bytes): 0, or -1 (the pattern empty) when it does not fit.
int sem_exit_pattern(char* pattern);
// The full path of a found FD exit semaphore: 0, or -1 when it does not fit
// (such a name counts as no file).
int sem_exit_found_path(const char* name, char* path);
// The errorlevel an FD exit semaphore names: the number after its last
// dot; 0 without one.
int16_t sem_exit_errorlevel(const char* name);

// ---- The actions, on the program's thread ----

// The take of an FD exit semaphore found in the semaphore directory, in
// two halves around its deletion (made wherever the scan runs). The start:
// false when it is not tried (a name too long for a path; one that could
// not be deleted before and has not changed since, tried again after a
// minute, so that a peer never sees it vanish and come back at every
// scan); true holds the ending signals. The outcome of the deletion
// (`code`: 0 or the DOS error): true when taken, the signals still held for
// sem_exit_taken, which ends the process with its errorlevel; false lets
// them go, and one that can't be deleted is reported once.
bool sem_take_start(const char* name, const DosFoundEntry* found, uint32_t time, uint32_t size, uint32_t now);
bool sem_take_outcome(const char* name, const DosFoundEntry* found, uint32_t time, uint32_t size, int code,
                      uint32_t now);
[[noreturn]] void sem_exit_taken(const char* name);
// Whether the entry passes the file by: one to be deleted at the exit that
// could not be deleted before, while it stays.
bool sem_passed_by(const ExitEntry* e, const DosFoundEntry* found);
// Schedules the exit of an entry for a file it found by the scan of `now`,
// when that is earlier than the scheduled exit; `clock` is the time the
// clock line shows after its report.
void sem_schedule(const ExitEntry* e, const char* name, uint32_t time, const DosFoundEntry* found, const char* drive,
                  const char* directory, uint32_t now, uint32_t clock);

// The file whose exit is scheduled, while a semaphore's exit is the
// scheduled one (its time and errorlevel are the pending exit's). Only the
// firing gives it up (sem_pass_by_scheduled), before the event schedule is
// loaded again; a clock jump leaves it, as a scheduled exit stays.
struct ScheduledSemaphore {
    char path[SEM_PATH_SIZE];  // its DOS path; empty when no semaphore's exit is scheduled
    uint16_t delete_semaphore;
    DosFoundEntry entry;  // the file as the host holds it: what the deletion removes
};
extern ScheduledSemaphore scheduled_semaphore;

// The exit for the file at `path` (its DOS path, `found` as the search
// found it), scheduled only when it is earlier than the pending one; true
// when it was.
bool sem_offer(uint32_t due, uint8_t errorlevel, const char* path, uint16_t delete_semaphore,
               const DosFoundEntry* found);
// Whether the scheduled exit is a semaphore's.
bool sem_exit_scheduled();
// The scheduled semaphore that could not be deleted: reported, dropped, and
// passed by from then on while it stays.
void sem_pass_by_scheduled();
// The scheduled semaphore that another taker had first: dropped without a
// word, as if it had never been found.
void sem_drop_scheduled();

// "Semaphore <name>, exiting with errorlevel <n>", for both kinds of semaphore.
void sem_exit_line(const char* name, int errorlevel);
