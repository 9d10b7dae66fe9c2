#include <windows.h>

#include <cstring>

#include "platform/dos_console.h"
#include "platform/win32/host/console.h"

// The console is a display: a device that takes no bytes (a pipe nobody
// reads, a console whose output is paused by a selection) must not stop the
// clock, the events or the keys. Windows can't wait for room in a pipe, so
// the bytes are written by a thread of their own while the caller waits at
// most WRITE_BOUND_MS; what has not gone by then is dropped, and while that
// write still hangs, later texts for the same device are dropped too.

namespace {

constexpr DWORD WRITE_BOUND_MS = 200;
constexpr DWORD PIECE_SIZE = 4096;

struct Writer {
    HANDLE thread;   // started at the first write
    HANDLE start;    // auto-reset: a piece is waiting
    HANDLE idle;     // manual-reset: no write under way
    HANDLE target;
    DWORD length;
    char piece[PIECE_SIZE];
};

Writer to_stdout;
Writer to_screen;

DWORD WINAPI write_pieces(void* arg) {
    Writer* w = static_cast<Writer*>(arg);
    for (;;) {
        WaitForSingleObject(w->start, INFINITE);
        DWORD done = 0;
        while (done < w->length) {
            DWORD put = 0;
            if (!WriteFile(w->target, w->piece + done, w->length - done, &put, nullptr) || put == 0) break;
            done += put;
        }
        SetEvent(w->idle);
    }
}

bool ready(Writer* w) {
    if (w->thread) return true;
    if (!w->start) w->start = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!w->idle) w->idle = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    if (w->start && w->idle)
        w->thread = CreateThread(nullptr, 64 * 1024, write_pieces, w, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    return w->thread != nullptr;
}

// Milliseconds left until `deadline` of GetTickCount64, 0 when it passed.
DWORD left_until(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

void write_bounded(Writer* w, HANDLE target, const char* bytes, unsigned n) {
    if (!target || target == INVALID_HANDLE_VALUE || n == 0) return;
    if (!ready(w)) {
        // No thread to be had: the write can't be bounded, but it is made.
        DWORD put;
        WriteFile(target, bytes, n, &put, nullptr);
        return;
    }
    const ULONGLONG deadline = GetTickCount64() + WRITE_BOUND_MS;
    while (n > 0) {
        // A write still hanging from before keeps this text out.
        if (WaitForSingleObject(w->idle, left_until(deadline)) != WAIT_OBJECT_0) return;
        const DWORD len = n < PIECE_SIZE ? n : PIECE_SIZE;
        std::memcpy(w->piece, bytes, len);
        w->length = len;
        w->target = target;
        ResetEvent(w->idle);
        SetEvent(w->start);
        bytes += len;
        n -= len;
        if (WaitForSingleObject(w->idle, left_until(deadline)) != WAIT_OBJECT_0) {
            // Where Windows can, the hanging write is given up now.
            CancelSynchronousIo(w->thread);
            return;
        }
    }
}

// The screen is the console, whatever standard output is; a process
// without one writes the screen's text to standard output.
HANDLE screen() {
    const HANDLE console = win32_console_screen();
    return console ? console : GetStdHandle(STD_OUTPUT_HANDLE);
}

}  // namespace

void dos_char_output(const char* bytes, unsigned n) {
    write_bounded(&to_stdout, GetStdHandle(STD_OUTPUT_HANDLE), bytes, n);
}

void bios_teletype_output(const char* bytes, unsigned n, uint8_t) { write_bounded(&to_screen, screen(), bytes, n); }

void dos_fast_console_output(const char* bytes, unsigned n) { write_bounded(&to_screen, screen(), bytes, n); }

// A console window has one page.
uint8_t bios_video_page() { return 0; }
