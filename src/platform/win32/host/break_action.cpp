/*
 * Maps a console control event to an action without keeping state; in_shell matters only for
 * Ctrl-C and Ctrl-Break.
 */
#include "platform/win32/host/break_action.h"

#include <windows.h>

BreakAction win32_break_action(uint32_t type, bool in_shell) {
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return in_shell ? BREAK_PASS : BREAK_END;
    case CTRL_LOGOFF_EVENT: return BREAK_PASS;
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT: return BREAK_END;
    default: return BREAK_DEFAULT;
    }
}
