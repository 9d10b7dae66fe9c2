#include <time.h>

#include "platform/dos_time.h"

// The DOS clock runs in local time with no zone: read the local date and
// time and count it as if it were UTC.
uint32_t dos_time_now() {
    const time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local)) return static_cast<uint32_t>(now);
    return static_cast<uint32_t>(timegm(&local));
}
