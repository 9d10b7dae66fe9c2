#pragma once
#include <cstdint>

// Gives the rest of this second back to the host; 1 when the host answered.
int release_time_slice();

// One pass of the wait loop: with the same second as `*previous` it only
// releases the time slice; a new second runs the clock, the due check, the
// semaphore watch and one key.
void wait_loop_pass(uint32_t* previous);
// Runs the passes until something ends the process.
[[noreturn]] void wait_loop();
