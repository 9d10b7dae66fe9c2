#include <windows.h>

#include <cstring>

#include "platform/dos_console.h"
#include "platform/win32/fs/code_page.h"
#include "platform/win32/host/console.h"

// The console is a display: a device that takes no bytes (a pipe nobody
// reads, a console whose output is paused by a selection) must not stop the
// clock, the events or the keys, and a slow one (a pipe whose reader a busy
// machine runs late) must lose nothing. A file on a disk is written at once.
// For a pipe or a console Windows can't tell whether a write will wait, so
// the texts go into one queue, in their order whatever device each is for,
// and a thread of their own writes them out: a call never waits, and a text
// is dropped whole only when the queue has no room for it, that is, when
// the device has taken nothing for the last QUEUE_SIZE bytes. At the exit
// the queue is written out first, as long as the device takes bytes.

namespace {

constexpr DWORD PIECE_SIZE = 4096;
constexpr DWORD QUEUE_SIZE = 64 * 1024;
// At the exit: given up once the device has held a write this long without
// taking it, or once the thread has not had its turn for THREAD_TURN_MS (a
// machine too busy to run it, not a device that takes nothing).
constexpr DWORD EXIT_STALL_MS = 1000;
constexpr DWORD THREAD_TURN_MS = 10000;
// The writer thread's stack, reserved: a piece and a little more.
constexpr SIZE_T WRITER_STACK = SIZE_T{64} * 1024;

// One text of the queue: its device and its length, then its bytes. No
// padding: the head is copied into the ring byte by byte.
struct TextHead {
    HANDLE target;
    DWORD length;
    DWORD unused;
};
static_assert(sizeof(TextHead) == sizeof(HANDLE) + 2 * sizeof(DWORD), "a text's head has no padding");

struct Queue {
    SRWLOCK lock;
    CONDITION_VARIABLE changed;  // texts queued, or a text written out
    HANDLE thread;               // started at the first text
    bool failed;                 // no thread to be had: texts are written at once
    DWORD head, used;            // of `ring`: where the oldest text starts, bytes held
    unsigned long long written;  // texts written out, for the wait at the exit
    unsigned long long taken;    // texts the thread has taken to write
    bool in_write;               // the thread is in a write: the device holds it
    char ring[QUEUE_SIZE];
};

Queue queue = {SRWLOCK_INIT, CONDITION_VARIABLE_INIT, nullptr, false, 0, 0, 0, 0, false, {}};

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

void write_all(HANDLE target, const char* bytes, DWORD n) {
    if (n <= PIECE_SIZE && console_write(target, bytes, n)) return;
    while (n > 0) {
        DWORD put = 0;
        if (!WriteFile(target, bytes, n, &put, nullptr) || put == 0) return;
        bytes += put;
        n -= put;
    }
}

// Bytes into and out of the ring, which wraps (the lock held): in two
// pieces where they run past its end.
void ring_put(DWORD at, const void* from, DWORD n) {
    at %= QUEUE_SIZE;
    const DWORD first = n < QUEUE_SIZE - at ? n : QUEUE_SIZE - at;
    std::memcpy(queue.ring + at, from, first);
    std::memcpy(queue.ring, static_cast<const char*>(from) + first, n - first);
}
void ring_get(DWORD at, void* to, DWORD n) {
    at %= QUEUE_SIZE;
    const DWORD first = n < QUEUE_SIZE - at ? n : QUEUE_SIZE - at;
    std::memcpy(to, queue.ring + at, first);
    std::memcpy(static_cast<char*>(to) + first, queue.ring, n - first);
}

DWORD WINAPI write_texts(void*) {
    static char text[QUEUE_SIZE];
    for (;;) {
        AcquireSRWLockExclusive(&queue.lock);
        while (queue.used == 0) SleepConditionVariableSRW(&queue.changed, &queue.lock, INFINITE, 0);
        TextHead h;
        ring_get(queue.head, &h, sizeof h);
        ring_get(queue.head + sizeof h, text, h.length);
        ++queue.taken;
        queue.in_write = true;
        ReleaseSRWLockExclusive(&queue.lock);
        WakeAllConditionVariable(&queue.changed);
        // The text leaves the queue only once it is out: until then its room
        // counts as taken, so a device that stops taking bytes fills it.
        write_all(h.target, text, h.length);
        AcquireSRWLockExclusive(&queue.lock);
        queue.head = (queue.head + static_cast<DWORD>(sizeof h) + h.length) % QUEUE_SIZE;
        queue.used -= static_cast<DWORD>(sizeof h) + h.length;
        ++queue.written;
        queue.in_write = false;
        ReleaseSRWLockExclusive(&queue.lock);
        WakeAllConditionVariable(&queue.changed);
    }
}

// The thread, started at the first text (the lock held); false without one.
bool writer_ready() {
    if (queue.thread) return true;
    if (queue.failed) return false;
    queue.thread =
        CreateThread(nullptr, WRITER_STACK, write_texts, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    queue.failed = queue.thread == nullptr;
    return !queue.failed;
}

void write_queued(HANDLE target, const char* bytes, unsigned n) {
    if (!target || target == INVALID_HANDLE_VALUE || n == 0) return;
    if (GetFileType(target) == FILE_TYPE_DISK) {
        write_all(target, bytes, n);
        return;
    }
    AcquireSRWLockExclusive(&queue.lock);
    if (!writer_ready()) {
        // Without a thread to be had the write can't be kept from waiting,
        // but it is made.
        ReleaseSRWLockExclusive(&queue.lock);
        write_all(target, bytes, n);
        return;
    }
    const TextHead h = {target, static_cast<DWORD>(n), 0};
    const bool room = n <= QUEUE_SIZE - sizeof h && queue.used + sizeof h + n <= QUEUE_SIZE;
    if (room) {
        const DWORD at = (queue.head + queue.used) % QUEUE_SIZE;
        ring_put(at, &h, sizeof h);
        ring_put(at + static_cast<DWORD>(sizeof h), bytes, n);
        queue.used += static_cast<DWORD>(sizeof h) + n;
    }
    ReleaseSRWLockExclusive(&queue.lock);
    if (room) WakeAllConditionVariable(&queue.changed);
}

}  // namespace

bool win32_console_output_drain(unsigned stall_ms) {
    AcquireSRWLockExclusive(&queue.lock);
    unsigned long long seen = queue.written + queue.taken;
    DWORD since = GetTickCount();
    while (queue.used != 0) {
        const DWORD bound = queue.in_write ? stall_ms : THREAD_TURN_MS;
        const DWORD waited = GetTickCount() - since;
        if (waited >= bound) break;
        SleepConditionVariableSRW(&queue.changed, &queue.lock, bound - waited, 0);
        if (queue.written + queue.taken != seen) {
            seen = queue.written + queue.taken;
            since = GetTickCount();
        }
    }
    const bool drained = queue.used == 0;
    ReleaseSRWLockExclusive(&queue.lock);
    return drained;
}

bool win32_console_output_drain() { return win32_console_output_drain(EXIT_STALL_MS); }

namespace {

// The screen is the console (CONOUT$), whatever standard output is; a
// process without one writes the screen's text to standard output.
HANDLE screen() {
    const HANDLE console = win32_console_screen();
    return console ? console : GetStdHandle(STD_OUTPUT_HANDLE);
}

}  // namespace

void dos_char_output(const char* bytes, unsigned n) { write_queued(GetStdHandle(STD_OUTPUT_HANDLE), bytes, n); }

void bios_teletype_output(const char* bytes, unsigned n, uint8_t) { write_queued(screen(), bytes, n); }

void dos_fast_console_output(const char* bytes, unsigned n) { write_queued(screen(), bytes, n); }

// A console window has one page.
uint8_t bios_video_page() { return 0; }

// The console's code pages hold letters at 0x80-0x9F.
bool dos_console_c1_controls() { return false; }
