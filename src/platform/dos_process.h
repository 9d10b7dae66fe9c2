// The process: its path, the time slice, the Alt-Z shell, breaks and exit.
#pragma once

// Called first, with main's arguments. POSIX: notes argv[0] and ignores
// SIGPIPE (a closed output fails writes). Windows: installs the break handler
// and turns error dialog boxes off.
void dos_set_args(int argc, char** argv);
// The path that names the settings file. POSIX: argv[0] when it holds "/" (may
// be relative; a link stays the link), else its match on PATH, as a shell
// found it. Windows: GetModuleFileNameA ("" when too long).
const char* dos_program_path();
// The operating system, for a person: POSIX the uname sysname ("Linux"),
// Windows "Windows".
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
// change of the system clock (at once; POSIX: a timerfd with
// TFD_TIMER_CANCEL_ON_SET, made by dos_idle_prepare; Windows: not seen, the
// caller keeps its sleeps short) or a signal. 1: the host answered.
int dos_idle_wait(unsigned seconds);
// Makes what the idle wait needs for sleeps longer than a second, at
// start-up, before the descriptors left for the wait are made sure of. A
// failure is no error: the sleeps are then ended by their own time only.
void dos_idle_prepare();

// Alt-Z: runs the command interpreter interactively, with no arguments, and
// waits; a name that runs nothing runs nothing. POSIX: `comspec`, else SHELL,
// else /bin/sh (a POSIX shell takes no "/c" tail); Windows: `comspec`, else
// cmd.exe. Meanwhile the modes found at start are back and Ctrl-C is the shell's.
void dos_run_shell(const char* comspec);

// Holds Ctrl-C and the signals that end the process from now until it exits,
// so that a last step (marking an event, taking a semaphore) and the exit
// happen together or not at all. POSIX: SIGINT, SIGQUIT, SIGTERM, SIGHUP
// blocked. Windows: the console's break handler (Ctrl-C, Ctrl-Break, close) waits.
void dos_hold_breaks();
// Lets them in again when the last step turned out not to end the process
// (the event had already run, a semaphore could not be taken); one that
// came meanwhile takes effect now.
void dos_release_breaks();

// Ends the process at once (POSIX _exit, Windows ExitProcess), the modes found
// at start restored; the caller's script sees the low 8 bits.
[[noreturn]] void dos_exit(int code);
