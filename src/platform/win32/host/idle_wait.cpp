#include "platform/win32/host/idle_wait.h"

#include "platform/dos_process.h"
#include "platform/win32/host/console.h"

namespace {

// The local clock moves in ticks of the system timer, so a wait may end with
// the old second still shown: the rest of it is waited for as well. A clock
// that stands ends the release after this many waits.
constexpr int WAIT_ROUNDS = 4;

bool same_second(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wSecond == b.wSecond && a.wMinute == b.wMinute && a.wHour == b.wHour && a.wDay == b.wDay &&
           a.wMonth == b.wMonth && a.wYear == b.wYear;
}

// A local time in 100-nanosecond units; false when it is none.
bool ticks_of(const SYSTEMTIME& t, ULONGLONG* out) {
    FILETIME f;
    if (!SystemTimeToFileTime(&t, &f)) return false;
    *out = (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    return true;
}

constexpr ULONGLONG TICKS_PER_SECOND = 10000000;
constexpr ULONGLONG TICKS_PER_MS = 10000;

}  // namespace

DWORD win32_idle_wait_ms(const SYSTEMTIME& start, const SYSTEMTIME& now) {
    if (!same_second(start, now)) return 0;
    return now.wMilliseconds < 1000 ? 1001u - now.wMilliseconds : 1u;
}

DWORD win32_idle_wait_ms_for(const SYSTEMTIME& start, const SYSTEMTIME& now, unsigned seconds) {
    if (seconds <= 1) return win32_idle_wait_ms(start, now);
    ULONGLONG s, n;
    if (!ticks_of(start, &s) || !ticks_of(now, &n)) return win32_idle_wait_ms(start, now);
    const ULONGLONG first = s - s % TICKS_PER_SECOND;
    const ULONGLONG target = first + seconds * TICKS_PER_SECOND;
    if (n < first || n >= target) return 0;
    return static_cast<DWORD>((target - n + TICKS_PER_MS - 1) / TICKS_PER_MS) + 1;
}

namespace {

struct Seen {
    bool input;
    bool notice;
};

// Waits to just past the `seconds`-th whole second, watching `input` (may
// be null) and the directory watch's notifications: input ends the watch
// (not the wait), a notice the wait.
Seen idle_wait(HANDLE input, unsigned seconds) {
    SYSTEMTIME start;
    GetLocalTime(&start);
    Seen seen{false, false};
    SYSTEMTIME now = start;
    for (int round = 0; round < WAIT_ROUNDS; ++round) {
        const DWORD ms = win32_idle_wait_ms_for(start, now, seconds);
        if (ms == 0) break;
        HANDLE handles[MAXIMUM_WAIT_OBJECTS];
        DWORD n = 0;
        if (input && !seen.input) handles[n++] = input;
        const DWORD first_notice = n;
        n += win32_notify_handles(handles + n, MAXIMUM_WAIT_OBJECTS - n);
        if (n == 0) {
            Sleep(ms);
        } else {
            const DWORD r = WaitForMultipleObjects(n, handles, FALSE, ms);
            if (r >= WAIT_OBJECT_0 + first_notice && r < WAIT_OBJECT_0 + n) {
                win32_notify_seen(handles[r - WAIT_OBJECT_0]);
                seen.notice = true;
                return seen;
            }
            if (r == WAIT_OBJECT_0 && first_notice == 1) {
                // A key: the rest of its second only.
                seen.input = true;
                GetLocalTime(&start);
                seconds = 1;
            } else if (r == WAIT_FAILED) {
                seen.input = input != nullptr;
                Sleep(ms);
            }
        }
        GetLocalTime(&now);
    }
    return seen;
}

}  // namespace

bool win32_idle_wait(HANDLE input) { return idle_wait(input, 1).input; }

int dos_idle_wait(unsigned seconds) {
    // To just past the `seconds`-th whole second of the clock that
    // dos_time_now reads; relative waits, so a clock moved meanwhile costs
    // at most the wait (a change of the clock is not watched: the caller's
    // waits end at its next scan). A key that comes first is read at the
    // pass of a new second, as it would be.
    const HANDLE input = win32_keyboard_idle_input();
    // Where the console's keys wake no wait (wine), the keyboard is looked
    // at once a second, as before.
    if (!input && win32_console_input()) seconds = 1;
    const Seen seen = idle_wait(input, seconds < 1 ? 1 : seconds);
    if (input) win32_keyboard_idle_seen(seen.input);
    return 1;
}

int dos_release_time_slice() { return dos_idle_wait(1); }

// Nothing to make: the clock's changes are not watched.
void dos_idle_prepare() {}
