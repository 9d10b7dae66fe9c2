// The process: its path, the time slice, the Alt-Z shell, breaks and exit.
#pragma once

// Called first, with main's arguments: notes what dos_program_path needs, and
// makes the host's ways of ending a program fit a console program in a batch
// loop (a closed output fails writes; breaks go to the handling of
// dos_hold_breaks; no failure waits on a dialog box for somebody to answer).
void dos_set_args(int argc, char** argv);
// The path that names the settings file: the program's own path, as the
// host started it ("" when it can't be told).
const char* dos_program_path();
// The operating system, for a person.
const char* dos_platform_name();
// For the help text: the shell Alt-Z starts when COMSPEC is not set, and
// where the manual is.
const char* dos_shell_fallback();
const char* dos_manual_place();

// INT 2Fh AX=1680h: sleeps to just past the next whole second of the local
// clock, so an idle loop wakes once a second. 1: the host answered.
int dos_release_time_slice();
// The idle wait of a loop that has nothing to do for `seconds` whole
// seconds: sleeps to just past the `seconds`-th whole second of the local
// clock from now (1: as dos_release_time_slice). It ends sooner for a key
// (at the end of the second it came in, so that the key is read at a new
// second's pass), a notice of the directory watch (dos_notify.h, at once), a
// change of the system clock (at once, where the host tells of one; where it
// does not, the caller keeps its sleeps short) or a signal. 1: the host
// answered.
int dos_idle_wait(unsigned seconds);
// Makes what the idle wait needs for sleeps longer than a second, at
// start-up, before the descriptors left for the wait are made sure of. A
// failure is no error: the sleeps are then ended by their own time only.
void dos_idle_prepare();

// Alt-Z: runs the command interpreter interactively, with no arguments, and
// waits: `comspec`, else the host's own interpreter (dos_shell_fallback); a
// name that runs nothing runs nothing. Meanwhile the modes found at start
// are back and Ctrl-C is the shell's.
void dos_run_shell(const char* comspec);

// Holds Ctrl-C and the signals that end the process from now until it exits,
// so that a last step (marking an event, taking a semaphore) and the exit
// happen together or not at all: a break held now takes effect only when
// dos_release_breaks lets it in, and is lost at the exit.
void dos_hold_breaks();
// Lets them in again when the last step turned out not to end the process
// (the event had already run, a semaphore could not be taken); one that
// came meanwhile takes effect now.
void dos_release_breaks();

// Ends the process at once, no cleanup of the C library's, the modes found
// at start restored; the caller's script sees the low 8 bits.
[[noreturn]] void dos_exit(int code);
