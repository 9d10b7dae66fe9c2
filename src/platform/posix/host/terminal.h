// The controlling terminal, shared by the keyboard and the screen. It keeps
// the one copy of the modes found at start: the wait loop runs with
// non-canonical, no-echo input (the keyboard's side) and without output
// processing (the screen's side); everything that leaves the loop restores
// the modes found at start.
#pragma once

void posix_terminal_restore();  // the modes found at start; safe to call at any time, and twice
void posix_terminal_reenter();  // the wait loop's modes again after the shell (a resume needs no call)

// The screen's side. The first call opens the terminal; while the process is
// in its foreground, output processing is off, so the bytes written reach
// the device as they are (the console already wrote each LF as CR LF).
// Returns the descriptor to write to (non-blocking), -1 when there is no
// terminal (or it went away).
int posix_terminal_screen();

// Whether `fd` writes to the controlling terminal (standard output may).
bool posix_terminal_is_screen(int fd);
