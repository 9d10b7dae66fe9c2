// The time-slice release waits on the console's input for the next second
// and tells the keyboard what it saw: after a quiet wait, the peek right
// after it needs no look at the console.
#pragma once
#include <windows.h>

// At local time `now`, for a release that began at `start`: the milliseconds
// to just past the next whole second, or 0 once the clock shows another
// second than at the start.
DWORD win32_idle_wait_ms(const SYSTEMTIME& start, const SYSTEMTIME& now);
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
