#include "platform/win32/host/console.h"

#include <stdlib.h>

namespace {

HANDLE input = nullptr;
bool input_tried = false;
DWORD saved_mode = 0;
volatile LONG mode_set = 0;  // the wait loop's mode is on the console
volatile LONG released = 0;  // given back: in a shell, or on the way out

HANDLE open_console(const char* name) {
    const HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// Key events as they come: no line input and echo (which only ReadConsole
// would use), no mouse or window events, no terminal sequences in their
// place. Processed input stays, so Ctrl-C is a break, not a key.
DWORD program_mode() {
    const DWORD off = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT |
                      ENABLE_VIRTUAL_TERMINAL_INPUT;
    return (saved_mode & ~off) | ENABLE_PROCESSED_INPUT;
}

void enter() {
    if (!input || released) return;
    if (SetConsoleMode(input, program_mode())) InterlockedExchange(&mode_set, 1);
}

void restore_at_exit() { win32_console_restore(); }

}  // namespace

HANDLE win32_console_input() {
    if (!input_tried) {
        input_tried = true;
        const HANDLE h = open_console("CONIN$");
        DWORD mode;
        if (h && GetConsoleMode(h, &mode)) {
            saved_mode = mode;
            input = h;
            atexit(restore_at_exit);
        } else if (h) {
            CloseHandle(h);
        }
    }
    if (input && !mode_set) enter();
    return input;
}

void win32_console_restore() {
    InterlockedExchange(&released, 1);
    if (input && InterlockedExchange(&mode_set, 0)) SetConsoleMode(input, saved_mode);
}

void win32_console_reenter() {
    InterlockedExchange(&released, 0);
    enter();
}

HANDLE win32_console_screen() {
    static HANDLE screen = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        screen = open_console("CONOUT$");
    }
    return screen;
}
