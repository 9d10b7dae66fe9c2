#pragma once
#include <cstdint>

// Gives the rest of this second back to the host; 1 when the host answered.
int release_time_slice();

// What the loop keeps from one pass to the next.
struct WaitState {
    uint32_t previous;     // the time of the last new second; 0xFFFFFFFF before the first
    uint64_t previous_ms;  // the monotonic clock at that pass
};
// The state before the first pass.
WaitState wait_start();

// One pass of the wait loop: within the same second it only releases the
// time slice; a new second runs the clock, the due check, the semaphore
// watch and one key. A clock that was moved (forward by more than a minute
// beyond the time that passed, or back) makes the event schedule anew first.
void wait_loop_pass(WaitState* state);
// Runs the passes until something ends the process.
[[noreturn]] void wait_loop();
