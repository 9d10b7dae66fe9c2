#include "platform/win32/host/idle_wait.h"

#include "platform/dos_process.h"

namespace {

// The local clock moves in ticks of the system timer, so a wait may end with
// the old second still shown: the rest of it is waited for as well. A clock
// that stands ends the release after this many waits.
constexpr int WAIT_ROUNDS = 4;

bool same_second(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wSecond == b.wSecond && a.wMinute == b.wMinute && a.wHour == b.wHour && a.wDay == b.wDay &&
           a.wMonth == b.wMonth && a.wYear == b.wYear;
}

}  // namespace

DWORD win32_idle_wait_ms(const SYSTEMTIME& start, const SYSTEMTIME& now) {
    if (!same_second(start, now)) return 0;
    return now.wMilliseconds < 1000 ? 1001u - now.wMilliseconds : 1u;
}

bool win32_idle_wait(HANDLE input) {
    SYSTEMTIME start;
    GetLocalTime(&start);
    bool input_seen = false;
    SYSTEMTIME now = start;
    for (int round = 0; round < WAIT_ROUNDS; ++round) {
        const DWORD ms = win32_idle_wait_ms(start, now);
        if (ms == 0) break;
        if (input && !input_seen)
            input_seen = WaitForSingleObject(input, ms) != WAIT_TIMEOUT;
        else
            Sleep(ms);
        GetLocalTime(&now);
    }
    return input_seen;
}

int dos_release_time_slice() {
    // To just past the next whole second of the clock that dos_time_now
    // reads, so an idle program wakes once a second; relative waits, so a
    // clock moved meanwhile costs at most a second. A key that comes first
    // is read at the second's pass, as it would be.
    const HANDLE input = win32_keyboard_idle_input();
    const bool input_seen = win32_idle_wait(input);
    if (input) win32_keyboard_idle_seen(input_seen);
    return 1;
}
