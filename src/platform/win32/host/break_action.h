// What the program does with a console control event, as a pure function so
// that every event can be tested: the console's own (Ctrl-C, Ctrl-Break,
// the window closed) and the session's (logoff, shutdown), which no console
// can send to a test.
#pragma once
#include <cstdint>

enum BreakAction {
    BREAK_END,      // ends the program, as a break does
    BREAK_PASS,     // handled: nothing happens (the shell's, or a logoff)
    BREAK_DEFAULT,  // not handled here: Windows' next handler decides
};

// `type` is the handler's CTRL_*_EVENT; `in_shell` while Alt-Z's shell runs.
// A logoff is any user's (under a service wrapper too): it passes. A
// shutdown ends the program as a break does.
BreakAction win32_break_action(uint32_t type, bool in_shell);
