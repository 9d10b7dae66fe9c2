// The console control events and what each does: the session's events
// (logoff, shutdown) can't be sent to a test, so the table is the test.
#include "platform/win32/host/break_action.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(Win32BreakAction, EachEventAsTheProgramTakesIt) {
    // (event, while the shell runs, action)
    const struct {
        const char* what;
        DWORD type;
        bool in_shell;
        BreakAction action;
    } cases[] = {
        {"Ctrl-C", CTRL_C_EVENT, false, BREAK_END},
        {"Ctrl-Break", CTRL_BREAK_EVENT, false, BREAK_END},
        {"Ctrl-C in the shell", CTRL_C_EVENT, true, BREAK_PASS},
        {"Ctrl-Break in the shell", CTRL_BREAK_EVENT, true, BREAK_PASS},
        {"the window closed", CTRL_CLOSE_EVENT, false, BREAK_END},
        {"the window closed in the shell", CTRL_CLOSE_EVENT, true, BREAK_END},
        {"a user logging off", CTRL_LOGOFF_EVENT, false, BREAK_PASS},
        {"a user logging off in the shell", CTRL_LOGOFF_EVENT, true, BREAK_PASS},
        {"the system shutting down", CTRL_SHUTDOWN_EVENT, false, BREAK_END},
        {"an event of a later Windows", 7, false, BREAK_DEFAULT},
    };
    for (const auto& c : cases) EXPECT_EQ(win32_break_action(c.type, c.in_shell), c.action) << c.what;
}

}  // namespace
