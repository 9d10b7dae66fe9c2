#include "fdsys/task_number.h"

#include "platform/dos_env.h"

namespace {

bool known = false;
int16_t cached = 0;

// Decimal text to a 16-bit number: blanks, one sign, digits; larger values
// wrap around modulo 65536, as the 16-bit conversion does.
int16_t to_int16(const char* s) {
    while (*s == ' ' || (*s >= 9 && *s <= 13)) ++s;
    const bool negative = *s == '-';
    if (*s == '+' || *s == '-') ++s;
    uint16_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*s - '0'));
    if (negative) value = static_cast<uint16_t>(0u - value);
    return static_cast<int16_t>(value);
}

}  // namespace

int16_t task_number() {
    if (!known) {
        const char* task = dos_getenv("TASK");
        cached = task ? to_int16(task) : 0;
        known = true;
    }
    return cached;
}

void task_number_reset() {
    known = false;
    cached = 0;
}
