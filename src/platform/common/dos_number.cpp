#include "platform/common/dos_number.h"

int16_t dos_atoi16(const char* s) {
    while (*s == ' ' || (*s >= 9 && *s <= 13)) ++s;
    const bool negative = *s == '-';
    if (*s == '+' || *s == '-') ++s;
    uint16_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*s - '0'));
    if (negative) value = static_cast<uint16_t>(0u - value);
    return static_cast<int16_t>(value);
}
