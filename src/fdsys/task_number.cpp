/*
 * Turns TASK into a number, 0 when unset.
 */
#include "fdsys/task_number.h"

#include "platform/common/dos_number.h"
#include "platform/dos_env.h"

namespace {

// Kept apart from the number, since 0 can be a cached result too.
bool known = false;
int16_t cached = 0;

}  // namespace

int16_t task_number() {
    if (!known) {
        const char* task = dos_getenv("TASK");
        cached = task ? dos_atoi16(task) : int16_t{0};
        known = true;
    }
    return cached;
}

void task_number_reset() {
    known = false;
    cached = 0;
}
