#include <windows.h>

#include <cstring>

#include "platform/dos_console.h"
#include "platform/win32/fs/code_page.h"
#include "platform/win32/host/console.h"

// The console is a display: a device that takes no bytes (a pipe nobody
// reads, a console whose output is paused by a selection) must not stop the
// clock, the events or the keys. A file on a disk is written at once. For a
// pipe or a console Windows can't wait for room, so the bytes are written by
// a thread of their own, a PIECE_SIZE piece at a time, and once it has taken
// a piece the caller waits at most WRITE_BOUND_MS for it; what has not gone
// by then is dropped, and while that write still hangs, later texts for the
// same device are dropped too.

namespace {

constexpr DWORD WRITE_BOUND_MS = 200;
constexpr DWORD PIECE_SIZE = 4096;
// The writer thread's stack, reserved: a piece and a little more.
constexpr SIZE_T WRITER_STACK = SIZE_T{64} * 1024;

struct Writer {
    HANDLE thread;  // started at the first write
    HANDLE start;   // auto-reset: a piece is waiting
    HANDLE taken;   // auto-reset: the thread has taken the piece
    HANDLE idle;    // manual-reset: no write under way
    HANDLE target;
    DWORD length;
    char piece[PIECE_SIZE];
};

Writer to_stdout;
Writer to_screen;

// The program's texts are in the OEM code page, as its names are: a console
// gets them in UTF-16, so that they read right whatever code page it was
// set to. True when `target` is a console.
bool console_write(HANDLE target, const char* bytes, DWORD n) {
    DWORD mode;
    if (!GetConsoleMode(target, &mode)) return false;
    WCHAR wide[PIECE_SIZE];
    const int chars = win32_oem_to_wide(bytes, static_cast<int>(n), wide, PIECE_SIZE);
    for (DWORD done = 0; chars > 0 && done < static_cast<DWORD>(chars);) {
        DWORD put = 0;
        if (!WriteConsoleW(target, wide + done, static_cast<DWORD>(chars) - done, &put, nullptr) || put == 0) break;
        done += put;
    }
    return true;
}

DWORD WINAPI write_pieces(void* arg) {
    Writer* w = static_cast<Writer*>(arg);
    for (;;) {
        WaitForSingleObject(w->start, INFINITE);
        SetEvent(w->taken);
        DWORD done = console_write(w->target, w->piece, w->length) ? w->length : 0;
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
    if (!w->taken) w->taken = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!w->idle) w->idle = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    if (w->start && w->taken && w->idle)
        w->thread = CreateThread(nullptr, WRITER_STACK, write_pieces, w, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    return w->thread != nullptr;
}

void write_all(HANDLE target, const char* bytes, unsigned n) {
    if (n <= PIECE_SIZE && console_write(target, bytes, n)) return;
    while (n > 0) {
        DWORD put = 0;
        if (!WriteFile(target, bytes, n, &put, nullptr) || put == 0) return;
        bytes += put;
        n -= put;
    }
}

void write_bounded(Writer* w, HANDLE target, const char* bytes, unsigned n) {
    if (!target || target == INVALID_HANDLE_VALUE || n == 0) return;
    // A file on a disk takes the bytes at once; without a thread to be had
    // the write can't be bounded, but it is made.
    if (GetFileType(target) == FILE_TYPE_DISK || !ready(w)) {
        write_all(target, bytes, n);
        return;
    }
    while (n > 0) {
        // A write still hanging from before keeps this text out.
        if (WaitForSingleObject(w->idle, WRITE_BOUND_MS) != WAIT_OBJECT_0) return;
        const DWORD len = n < PIECE_SIZE ? n : PIECE_SIZE;
        std::memcpy(w->piece, bytes, len);
        w->length = len;
        w->target = target;
        ResetEvent(w->idle);
        SetEvent(w->start);
        bytes += len;
        n -= len;
        // The bound counts from when the thread has the bytes: a busy
        // machine that runs it late is no device that takes nothing.
        WaitForSingleObject(w->taken, INFINITE);
        if (WaitForSingleObject(w->idle, WRITE_BOUND_MS) != WAIT_OBJECT_0) {
            // Where Windows can, the hanging write is given up now.
            CancelSynchronousIo(w->thread);
            return;
        }
    }
}

// The screen is the console (CONOUT$), whatever standard output is; a
// process without one writes the screen's text to standard output.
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

// The console's code pages hold letters at 0x80-0x9F.
bool dos_console_c1_controls() { return false; }
