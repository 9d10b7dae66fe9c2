// The time-slice release and the idle wait wait on the console's input and
// the directory watch's change notifications for the seconds they are
// given, and tell the keyboard what they saw: after a quiet wait, the peek
// right after it needs no look at the console.
#pragma once
#include <windows.h>

// At local time `now`, for a release that began at `start`: the milliseconds
// to just past the next whole second, or 0 once the clock shows another
// second than at the start.
DWORD win32_idle_wait_ms(const SYSTEMTIME& start, const SYSTEMTIME& now);
// The same for a wait of `seconds` whole seconds: the milliseconds to just
// past the `seconds`-th whole second after `start`'s, or 0 once the clock
// shows that second or a later one, or one before `start`'s (moved back).
DWORD win32_idle_wait_ms_for(const SYSTEMTIME& start, const SYSTEMTIME& now, unsigned seconds);
// Waits to just past the next whole second of the local clock, watching
// `input` (none: a sleep); input that comes first ends the watch, not the
// wait. True when input came (or the watch failed).
bool win32_idle_wait(HANDLE input);

// The console input that the keyboard reads, for the wait to watch; null
// before the keyboard's first look, without a console, or where the
// console's keys wake no wait.
HANDLE win32_keyboard_idle_input();
// What the wait saw there: input (or a failed wait), or none until the second.
void win32_keyboard_idle_seen(bool input);

// The directory watch's change notifications (notify.cpp), at most `room`:
// how many were put in `out`.
unsigned win32_notify_handles(HANDLE* out, unsigned room);
// The notification `h` was signalled: a notice, and the watch goes on.
void win32_notify_seen(HANDLE h);
