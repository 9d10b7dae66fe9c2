#pragma once
#include <cstdint>

// Gives the rest of this second back to the host; 1 when the host answered.
int release_time_slice();

// What the loop keeps from one pass to the next.
struct WaitState {
    uint32_t previous;        // the time of the last new second; 0xFFFFFFFF before the first
    uint64_t previous_ms;     // the monotonic clock at that pass
    uint32_t reload_tried;    // the last try of a reload of the event schedule that is owed
    uint64_t notice_scan_ms;  // the monotonic clock at the last scan a notice brought between passes
};
// The state before the first pass.
WaitState wait_start();

// One pass of the wait loop: within the same second it only waits; a new
// second runs the clock, the due check, the semaphore watch and one key. A
// clock that was moved (forward by more than a minute beyond the time that
// passed, or back) makes the event schedule anew first. With the clock
// line shown the wait is to the next second; without it, to the first
// second at which something can happen: the next scan, the scheduled exit,
// a retry that is owed (a key, a notice, a change of the system clock or a
// signal end it sooner). A notice of the directory watch makes the scan at
// once, between passes, at most once a second.
void wait_loop_pass(WaitState* state);
// Runs the passes until something ends the process.
[[noreturn]] void wait_loop();
