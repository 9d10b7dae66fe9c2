#include <time.h>

#include "platform/dos_time.h"

// The DOS clock runs in local time with no zone: read the local date and
// time and count it as if it were UTC. Read with clock_gettime, the clock
// that the time-slice release sleeps by: time() follows the kernel's tick
// and lags it by up to a tick, so a wake just past a new second would still
// read the old one, and the loop would run a second late.
//
// The zone's offset is taken anew only when the minute changes (a clock
// moved to another minute included): zones change their offsets at whole
// minutes, and an idle second then costs no conversion.
uint32_t dos_time_now() {
    struct timespec ts;
    const time_t now = clock_gettime(CLOCK_REALTIME, &ts) == 0 ? ts.tv_sec : time(nullptr);
    thread_local time_t offset_minute = -1;
    thread_local int64_t offset = 0;
    const time_t minute = now - (now % 60 + 60) % 60;
    if (minute != offset_minute) {
        struct tm local;
        if (!localtime_r(&now, &local)) return static_cast<uint32_t>(now);
        offset = static_cast<int64_t>(timegm(&local)) - static_cast<int64_t>(now);
        offset_minute = minute;
    }
    return static_cast<uint32_t>(static_cast<int64_t>(now) + offset);
}

// Linux's CLOCK_MONOTONIC stands still in a suspend, as the clock of
// dos_time.h must; 0 when it can't be read.
uint64_t dos_monotonic_ms() {
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

void bios_wait_ms(unsigned ms) {
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    nanosleep(&ts, nullptr);
}
