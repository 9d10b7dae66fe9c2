// The semaphore scan runs on the worker (platform/dos_worker.h), so that a
// directory that does not answer holds up only the scan: the wait loop goes
// on, and the scan's decisions follow when it comes back. All the scan
// reads of the program's state is fixed at start-up (the settings, the
// directories, the task number); everything it decides (the undeletable
// files, the exit semaphore's deletion and the exit, the scheduled exit, the
// console) runs on the program's own thread, through the calls below, in
// the scan's own order.
#pragma once
#include <cstdint>

#include "platform/dos_find.h"
#include "settings/settings.h"

// Starts the scan of `now`, then as scan_handoff_follow.
bool scan_handoff_start(uint32_t now);
// True while a scan is out.
bool scan_handoff_out();
// Waits a moment for the scan, running what it decides; true when it came
// back. A scan out for a whole scan spacing is reported once, with the
// directory it is reading.
bool scan_handoff_follow(uint32_t now);
// Nothing out, nothing reported (between tests).
void scan_handoff_reset();

// For the scan, on the worker: the DOS directory or configured name it reads
// next (kept as given, and unchanged until the scan is back) ...
void scan_reading(const char* dos_path);
// ... and the program's own decisions, run on its thread (found_semaphore.h).
bool scan_passed_by(const ExitEntry* e, const DosFoundEntry* entry);
bool scan_take_exit(const char* name, const DosFoundEntry* found);
[[noreturn]] void scan_exit_taken(const char* name);
void scan_schedule(const ExitEntry* e, const char* name, uint32_t time, const DosFoundEntry* found, const char* drive,
                   const char* directory, uint32_t now);
