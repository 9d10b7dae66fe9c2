// The controlling terminal as the keyboard's input, kept by terminal.cpp.
#pragma once

// The descriptor to read keys from (non-blocking), with the terminal in the
// wait loop's input modes; -1 when there is no controlling terminal, the
// process is not in its foreground, or the modes can't be read (the terminal
// is then given up). The first call opens the terminal.
int kbd_tty_ready();

// Whether the terminal may hold something for the keyboard (input, a
// hang-up, or a first call still to come): an idle second costs one poll.
bool kbd_tty_maybe_input();

// The terminal for the idle wait to watch, while the keyboard holds it in
// its modes; else -1.
int kbd_tty_idle_fd();
// What the idle wait saw on that terminal just now: with nothing there, the
// peek right after it needs no poll of its own.
void kbd_tty_idle_seen(bool input);

// The terminal hung up or failed: restore what can be restored, stop using
// it (the screen too).
void kbd_tty_gone();

// The erase character found at start (DEL when unknown).
unsigned char kbd_tty_erase();
