#pragma once
#include <cstdint>

// The task number from TASK, read on the first call and cached.
int16_t task_number();
// Forgets the cached number (tests only: the program reads it once).
void task_number_reset();
