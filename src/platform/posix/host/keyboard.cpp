#include <errno.h>
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/dos_keyboard.h"
#include "platform/posix/host/key_decode.h"
#include "platform/common/keyboard_queue.h"
#include "platform/posix/host/keyboard_tty.h"

// INT 16h on a terminal: bytes from the controlling terminal are decoded into
// keys, which wait in a small buffer in the order they came. Without a
// terminal (or in the background) a peek finds no key and a read gives 0.

namespace {

// How long the rest of an escape sequence may take before the bytes so far
// count on their own (a lone ESC is the Esc key).
constexpr int ESCAPE_WAIT_MS = 50;

KeyQueue queue;
unsigned char pending[KEY_SEQUENCE_MAX];  // read, not yet decoded
unsigned pending_count = 0;
long long last_byte_ms = 0;

long long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads what the terminal holds, as far as there is room. False when the
// terminal is gone (hung up: end of file, or an error).
bool read_bytes(int fd) {
    while (pending_count < sizeof pending) {
        const ssize_t r = read(fd, pending + pending_count, sizeof pending - pending_count);
        if (r > 0) {
            pending_count += static_cast<unsigned>(r);
            last_byte_ms = now_ms();
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        kbd_tty_gone();
        return false;
    }
    return true;
}

// Turns the bytes into keys while the buffer has room; keys that neither
// function has a word for are dropped. Bytes left over begin a sequence
// (or wait for room).
void decode_bytes(bool complete) {
    while (pending_count > 0 && !key_queue_full(&queue)) {
        unsigned used = 0;
        KeyPress key{};
        const int r = key_decode(pending, pending_count, complete, kbd_tty_erase(), &used, &key);
        if (r == KEY_DECODE_MORE) return;
        uint16_t standard, enhanced;
        if (r == KEY_DECODE_KEY && key_words(key, &standard, &enhanced)) key_queue_put(&queue, standard, enhanced);
        memmove(pending, pending + used, pending_count - used);
        pending_count -= used;
    }
}

// Takes in the keys typed so far. The one wait is for the rest of an
// escape sequence, at most ESCAPE_WAIT_MS after its last byte came.
void take_keys(int fd) {
    for (;;) {
        if (!read_bytes(fd)) {
            decode_bytes(true);
            return;
        }
        decode_bytes(false);
        if (pending_count == 0 || key_queue_full(&queue)) return;
        const long long left = ESCAPE_WAIT_MS - (now_ms() - last_byte_ms);
        struct pollfd p = {fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) == 0) decode_bytes(true);
    }
}

// Waits until the terminal has input (or hangs up, or a signal comes).
void wait_for_input(int fd) {
    struct pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, -1);
}

}  // namespace

bool bios_keyboard(uint8_t function, uint16_t* ax) {
    const bool enhanced = function == BIOS_KEY_READ_ENHANCED || function == BIOS_KEY_PEEK_ENHANCED;
    const bool peek = function == BIOS_KEY_PEEK || function == BIOS_KEY_PEEK_ENHANCED;
    if (!peek && function != BIOS_KEY_READ && function != BIOS_KEY_READ_ENHANCED) {
        *ax = 0;  // the shift states and the rest: a terminal tells nothing of them
        return true;
    }
    if (peek && pending_count == 0 && queue.count == 0 && !kbd_tty_maybe_input()) {
        *ax = 0;
        return true;
    }
    for (;;) {
        const int fd = kbd_tty_ready();
        if (fd >= 0) {
            take_keys(fd);
        } else {
            decode_bytes(true);  // what a terminal that went away left
        }
        uint16_t word;
        if (key_queue_get(&queue, enhanced, !peek, &word)) {
            *ax = word;
            return false;
        }
        // The standard functions may have discarded keys: decode the rest.
        if (pending_count > 0) continue;
        // A read waits for a key, but only where one can come.
        if (peek || fd < 0 || kbd_tty_ready() < 0) {
            *ax = 0;
            return true;
        }
        wait_for_input(fd);
    }
}
