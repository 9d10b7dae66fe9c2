#pragma once
#include <cstdint>

// The task number from TASK, read on the first call and cached.
int16_t task_number();
// The cached number forgotten: TASK read anew (for tests).
void task_number_reset();
