// What is done with a semaphore file that the watch finds, on the
// program's thread: the take of an FD exit semaphore and its exit, the
// scheduled exit of an entry's file, its deletion at the exit or its
// passing by; the console's lines for them. What a found file means (its
// path, due time, errorlevel) is in sem_rules.h, which the scan uses
// wherever it runs; these act on the program's own state, so the scan
// reaches them only through the hand-off (scan_handoff.h).
#pragma once
#include <cstdint>

#include "platform/common/dos_find.h"
#include "semaphores/sem_rules.h"
#include "settings/settings.h"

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
