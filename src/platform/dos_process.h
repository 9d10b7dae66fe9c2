#pragma once

// Keeps the argument vector that the program was started with.
void dos_set_args(int argc, char** argv);
// The program's own full path, as DOS hands it over.
const char* dos_program_path();
// The operating system the program runs on, for a person ("Linux", "Windows").
const char* dos_platform_name();

// INT 2Fh AX=1680h: gives the processor back to the host. 1 when the host
// answered the request.
int dos_release_time_slice();

// Runs the command interpreter `comspec` interactively with the tail
// "/c <comspec>" and waits for it; null or a name that runs nothing runs nothing.
void dos_run_shell(const char* comspec);

// Holds Ctrl-C and the signals that end the process from now until it
// exits, so that a last step (marking an event, taking a semaphore) and the
// exit with its errorlevel happen together or not at all.
void dos_hold_breaks();
// Lets them in again when the last step turned out not to end the process
// (the event had already run, a semaphore could not be taken); one that
// came meanwhile takes effect now.
void dos_release_breaks();

// Ends the process; the caller's script sees the low 8 bits.
[[noreturn]] void dos_exit(int code);
