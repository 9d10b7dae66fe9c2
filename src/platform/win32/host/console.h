// The console, shared by the keyboard, the screen and the process services.
// It keeps the one copy of the input mode found at start: the wait loop reads
// raw key events; every way out of the loop puts the mode back.
#pragma once
#include <windows.h>

// The console's input (CONIN$, whatever standard input is) in the wait
// loop's mode: key events only, no line editing, no echo, and Ctrl-C still a
// break. Null when the process has no console. The first call opens it and
// notes the mode found.
HANDLE win32_console_input();
// The mode found at start; safe from any thread, at any time, and twice.
void win32_console_restore();
// The wait loop's mode again (after a shell).
void win32_console_reenter();

// The console's screen (CONOUT$, whatever standard output is); null when the
// process has no console.
HANDLE win32_console_screen();

// Waits until the texts queued for the screen and standard output are out,
// or until the device has held a write for `stall_ms` without taking it (a
// second without it), or the writer has not had its turn for 10 s: true
// when they are out. For the exit, which must neither lose the last lines
// nor wait on a device that takes nothing.
bool win32_console_output_drain(unsigned stall_ms);
bool win32_console_output_drain();
