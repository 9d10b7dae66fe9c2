#include <windows.h>

#include "platform/common/dos_calendar.h"
#include "platform/dos_time.h"

// The DOS clock runs in local time with no zone: the local date and time,
// counted as if they were UTC.
uint32_t dos_time_now() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    DosTm tm{};
    tm.year = st.wYear - 1900;
    tm.mon = st.wMonth - 1;
    tm.mday = st.wDay;
    tm.hour = st.wHour;
    tm.min = st.wMinute;
    tm.sec = st.wSecond;
    tm.wday = st.wDayOfWeek;
    return dos_time_join(&tm);
}

// The unbiased interrupt time leaves out the time the machine slept, as the
// clock of dos_time.h must; GetTickCount64 would count it.
uint64_t dos_monotonic_ms() {
    ULONGLONG units;  // of 100 ns
    if (QueryUnbiasedInterruptTime(&units)) return units / 10000;
    return GetTickCount64();
}

void bios_wait_ms(unsigned ms) { Sleep(ms); }
