// The semaphore scan runs where its directories let it: on the program's
// own thread when every one is on a local disk, else on the worker
// (platform/dos_worker.h), so that a directory that does not answer holds
// up only the scan: the wait loop goes on, and the scan's decisions follow
// when it comes back. All the scan reads of the program's state is fixed at
// start-up (the settings, the directories, the task number); everything it
// decides (the undeletable files, the take of an exit semaphore and the
// exit, the scheduled exit, the console) runs on the program's own thread,
// through the calls below, in the scan's own order.
//
// A take is one step: from the moment it starts until its outcome is known
// nothing else ends the program (the clock goes on; keys and due exits wait
// for the outcome). Taken, its exit follows; not taken, the wait goes on.
#pragma once
#include <cstdint>

#include "platform/common/dos_found_entry.h"
#include "settings/settings.h"

// Starts the scan of `now`, then as scan_handoff_follow.
bool scan_handoff_start(uint32_t now);
// True while a scan is out.
bool scan_handoff_out();
// Waits a moment for the scan, running what it decides; true when it came
// back. A scan out for a whole scan spacing is reported once, with the
// directory it is reading.
bool scan_handoff_follow(uint32_t now);
// The second that a wait for a take's outcome last showed on the clock
// line, so that the wait loop does not show it again; then 0 until the
// next such wait.
uint32_t scan_handoff_clock_shown();
// Nothing out, nothing reported (between tests).
void scan_handoff_reset();
// Deletes exactly the entry found at `dos_path`, through the worker when its
// directory needs one, the clock going on until the outcome is known: 0, or
// the DOS error. SCAN_HANDOFF_BUSY while a scan is out: the deletion waits
// its turn (and has not started).
enum { SCAN_HANDOFF_BUSY = -1 };
int scan_handoff_delete(const DosFoundEntry* entry, const char* dos_path);

// For the scan, wherever it runs: the DOS directory or configured name it
// reads next ...
void scan_reading(const char* dos_path);
// ... and the program's own decisions, run on its thread (found_semaphore.h).
bool scan_passed_by(const ExitEntry* e, const DosFoundEntry* entry);
// The take of an FD exit semaphore, the deletion made by the scan itself
// between its start and its outcome: false from the start when it is not
// to be tried; the outcome true when it was taken (the exit follows with
// scan_exit_taken, nothing else in between).
bool scan_take_start(const char* name, const DosFoundEntry* found, uint32_t time, uint32_t size, uint32_t now);
bool scan_take_outcome(const char* name, const DosFoundEntry* found, uint32_t time, uint32_t size, int code);
[[noreturn]] void scan_exit_taken(const char* name);
void scan_schedule(const ExitEntry* e, const char* name, uint32_t time, const DosFoundEntry* found, const char* drive,
                   const char* directory, uint32_t now);
