// The semaphore scan runs where its directories let it: on the program's
// own thread when every one is on a local disk, else on the worker
// (platform/dos_worker.h), so that a directory that does not answer holds
// up only the scan: the wait loop goes on, and the scan's decisions follow
// when it comes back. All the scan reads of the program's state is fixed at
// start-up (the settings, the directories, the task number); everything it
// decides (the undeletable files, the take of an exit semaphore and the
// exit, the scheduled exit, the console: found_semaphore.h) comes back as
// records (scan_decision.h) and runs on the program's own thread, in the
// scan's own order.
//
// A take is one step: from the moment it starts until its outcome is known
// nothing else ends the program (the clock goes on; keys and due exits wait
// for the outcome). Taken, its exit follows; not taken, the wait goes on.
#pragma once
#include <cstdint>

#include "platform/common/dos_find.h"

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
