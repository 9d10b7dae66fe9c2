#include <errno.h>
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/common/key_service.h"
#include "platform/dos_keyboard.h"
#include "platform/posix/host/key_decode.h"
#include "platform/posix/host/keyboard_tty.h"

// INT 16h on a terminal: bytes from the controlling terminal (whatever
// standard input is) are decoded into keys, which wait in a buffer of 15, as the BIOS's, in the order they came.
// Without a terminal (or in the background) a peek finds no key and a read
// gives 0.

namespace {

// How long the rest of an escape sequence may take before the bytes so far
// count on their own (a lone ESC is the Esc key).
constexpr int ESCAPE_WAIT_MS = 50;

unsigned char pending[KEY_SEQUENCE_MAX];  // read, not yet decoded
unsigned pending_count = 0;
long long last_byte_ms = 0;
int take_fd = -1;  // the terminal the last take read from

long long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// At most this much input is read in one take, so that a flood can't hold
// the program; the rest is read at the next.
constexpr unsigned TAKE_BYTES_MAX = 65536;

enum ReadResult { READ_DRAINED, READ_MORE, READ_GONE };

// Reads what the terminal holds, as far as there is room and budget.
// READ_GONE when the terminal is gone (hung up: end of file, or an error).
ReadResult read_bytes(int fd, unsigned* budget) {
    while (*budget > 0 && pending_count < sizeof(pending)) {
        unsigned room = sizeof pending - pending_count;
        if (room > *budget) room = *budget;
        const ssize_t r = read(fd, pending + pending_count, room);
        if (r > 0) {
            pending_count += static_cast<unsigned>(r);
            *budget -= static_cast<unsigned>(r);
            last_byte_ms = now_ms();
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return READ_DRAINED;
        kbd_tty_gone();
        return READ_GONE;
    }
    return READ_MORE;
}

// Turns the bytes into keys; keys that neither function has a word for, and
// keys the full buffer has no room for, are dropped. Bytes left over begin a
// sequence.
void decode_bytes(KeyQueue* queue, bool complete) {
    while (pending_count > 0) {
        unsigned used = 0;
        KeyPress key{};
        const int r = key_decode(pending, pending_count, complete, kbd_tty_erase(), &used, &key);
        if (r == KEY_DECODE_MORE) return;
        uint16_t standard, enhanced;
        if (r == KEY_DECODE_KEY && key_words(key, &standard, &enhanced)) key_queue_put(queue, standard, enhanced);
        memmove(pending, pending + used, pending_count - used);
        pending_count -= used;
    }
}

// Takes in the keys typed so far. The one wait is for the rest of an
// escape sequence, at most ESCAPE_WAIT_MS after its last byte came.
void take_keys(KeyQueue* queue, int fd) {
    unsigned budget = TAKE_BYTES_MAX;
    for (;;) {
        const ReadResult got = read_bytes(fd, &budget);
        decode_bytes(queue, got == READ_GONE);
        if (got == READ_GONE || (got == READ_MORE && budget == 0)) return;
        if (got == READ_MORE) continue;  // a decoded prefix always makes room
        if (pending_count == 0) return;
        const long long left = ESCAPE_WAIT_MS - (now_ms() - last_byte_ms);
        struct pollfd p = {fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) == 0) decode_bytes(queue, true);
    }
}

}  // namespace

KeySource key_source_take(KeyQueue* queue, bool peek) {
    // An idle peek costs no more than the terminal's one poll.
    if (peek && pending_count == 0 && queue->count == 0 && !kbd_tty_maybe_input()) return KEY_SOURCE_NONE;
    take_fd = kbd_tty_ready();
    if (take_fd >= 0) {
        take_keys(queue, take_fd);
    } else {
        decode_bytes(queue, true);  // what a terminal that went away left
    }
    return take_fd >= 0 ? KEY_SOURCE_READY : KEY_SOURCE_NONE;
}

// Waits until the terminal has input (or hangs up, or a signal comes).
bool key_source_wait() {
    if (kbd_tty_ready() < 0) return false;
    if (pending_count > 0) return true;  // a take that ran out of budget left the rest of a key
    struct pollfd p = {take_fd, POLLIN, 0};
    poll(&p, 1, -1);
    return true;
}

bool bios_keyboard(uint8_t function, uint16_t* ax) { return key_service(function, ax); }
