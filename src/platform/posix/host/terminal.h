// The terminal's input modes, kept by the keyboard: the wait loop runs with
// non-canonical, no-echo input; everything that leaves the loop restores the
// modes found at start.
#pragma once

void posix_terminal_restore();  // the modes found at start; safe to call at any time, and twice
void posix_terminal_reenter();  // the wait loop's modes again (after a shell, or a resume)
