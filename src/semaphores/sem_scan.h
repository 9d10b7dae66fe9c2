// One scan of the semaphore watch: every directory it searches is read once
// for all the names looked for there (the FD exit semaphore, the semaphores
// of the settings and their ifnotexist names); the decisions then follow in
// their order: the exit semaphore first, then the entries in list order,
// first found first. It runs on the worker (scan_handoff.h): the pieces
// below that decide are called through the hand-off, on the program's thread.
#pragma once
#include <cstdint>

#include "platform/dos_find.h"
#include "settings/settings.h"

void sem_scan(uint32_t now);

// The pieces of the watch that the scan uses (sem_watch.cpp).

// Takes an FD exit semaphore found in the semaphore directory: deletes it
// and holds the ending signals; false when it could not be taken. Once taken,
// sem_exit_taken ends the process with its errorlevel.
bool sem_take_exit(const char* name, const DosFoundEntry* found, uint32_t now);
[[noreturn]] void sem_exit_taken(const char* name);
// Schedules the exit of an entry for a file it found by the scan of `now`,
// when that is earlier than the scheduled exit; `clock` is the time the
// clock line shows after its report.
void sem_schedule(const ExitEntry* e, const char* name, uint32_t time, const DosFoundEntry* found, const char* drive,
                  const char* directory, uint32_t now, uint32_t clock);
// When a file with that time stamp, found now, makes the entry's exit due.
uint32_t sem_due(const ExitEntry* e, uint32_t time, uint32_t now);
// The full path of a file found for an entry: 0, or -1 when it doesn't fit.
int sem_exit_path(const char* name, const char* drive, const char* directory, char* path);
// The entry watched with searches of its own, as one that the scan's work
// space has no room for (on the worker, as the scan).
void sem_watch_entry(const ExitEntry* e, uint32_t now);
