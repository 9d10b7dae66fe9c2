#include "platform/common/worker_protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

enum Kind : uint32_t { KIND_POST = 1, KIND_CALL, KIND_NOTE, KIND_ANSWER, KIND_DONE };

struct Header {
    uint32_t kind;
    uint32_t size;  // of the bytes that follow
    DosWork function;
};

enum : unsigned { HEADER_SIZE = sizeof(Header), MESSAGE_MAX = HEADER_SIZE + DOS_WORKER_ARG_MAX };

// What one side has received and not yet acted on: the message in front,
// whole or in part, and what came after it. A message in front may need all
// the room, so only the front one is ever acted on before more is received.
struct Inbox {
    unsigned char bytes[MESSAGE_MAX];
    unsigned have;
};

// An argument as its function finds it: aligned for any structure.
struct alignas(std::max_align_t) Argument {
    unsigned char bytes[DOS_WORKER_ARG_MAX];
};

struct ProgramSide {
    bool started;  // a helper was started and not found gone since
    bool out;      // a job posted and not back
    Inbox in;
    Argument call;  // a call's or a note's argument
    unsigned char send[MESSAGE_MAX];
};

struct HelperSide {
    Inbox in;
    Argument job;
    unsigned char send[MESSAGE_MAX];
};

// On a platform whose helper is a thread both are used at once, each by its
// own side only.
ProgramSide program;
HelperSide helper;

// One message from `from`, sent whole by one send of the channel.
bool send_message(WorkerSide from, unsigned char* buffer, Kind kind, DosWork function, const void* bytes,
                  unsigned size) {
    const Header h{kind, size, function};
    std::memcpy(buffer, &h, HEADER_SIZE);
    if (size) std::memcpy(buffer + HEADER_SIZE, bytes, size);
    return worker_channel_send(from, buffer, HEADER_SIZE + size);
}

enum Front { FRONT_PART, FRONT_WHOLE, FRONT_BROKEN };

// The message in front of `in`: whole, in part, or one that no side sends.
Front front(const Inbox& in, Header* h) {
    if (in.have < HEADER_SIZE) return FRONT_PART;
    std::memcpy(h, in.bytes, HEADER_SIZE);
    if (h->kind < KIND_POST || h->kind > KIND_DONE || h->size > DOS_WORKER_ARG_MAX) return FRONT_BROKEN;
    const bool runs = h->kind == KIND_POST || h->kind == KIND_CALL || h->kind == KIND_NOTE;
    if (runs != (h->function != nullptr)) return FRONT_BROKEN;
    return in.have >= HEADER_SIZE + h->size ? FRONT_WHOLE : FRONT_PART;
}

// The message in front taken out of `in`, its bytes copied to `to`.
void take(Inbox* in, const Header& h, void* to) {
    if (h.size) std::memcpy(to, in->bytes + HEADER_SIZE, h.size);
    const unsigned used = HEADER_SIZE + h.size;
    in->have -= used;
    if (in->have) std::memmove(in->bytes, in->bytes + used, in->have);
}

// More bytes into `in`, after the front message's part: false when the
// other side is gone.
bool receive(WorkerSide at, Inbox* in, unsigned ms) {
    const int n = worker_channel_receive(at, in->bytes + in->have, MESSAGE_MAX - in->have, ms);
    if (n < 0) return false;
    in->have += static_cast<unsigned>(n);
    return true;
}

// The helper gone, or saying what it never says: forgotten, and the job
// with it. The next post starts a new one.
void lose() {
    program.started = program.out = false;
    program.in.have = 0;
    worker_channel_lost();
}

// With no helper, or on the program's side: at once, on a copy, as the
// other side would get it; a call's copy is written back.
void run_here(DosWork work, const void* arg, unsigned size, void* write_back) {
    Argument copy;
    if (size) std::memcpy(copy.bytes, arg, size);
    work(copy.bytes);
    if (write_back && size) std::memcpy(write_back, copy.bytes, size);
}

// The helper waits for the program's next message of `kind` (an answer of
// `size` bytes, or a job), and ends when the program is gone or sends
// anything else.
Header next_for_helper(Kind kind, unsigned size) {
    for (;;) {
        Header h;
        const Front f = front(helper.in, &h);
        if (f == FRONT_WHOLE && h.kind == kind && (kind != KIND_ANSWER || h.size == size)) return h;
        if (f != FRONT_PART || !receive(WORKER_HELPER, &helper.in, WORKER_FOREVER)) worker_channel_end();
    }
}

}  // namespace

int worker_post(DosWork work, const void* arg, unsigned size) {
    if (program.out || size > DOS_WORKER_ARG_MAX) return -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!program.started) {
            if (!worker_channel_start()) break;
            program.started = true;
            program.in.have = 0;
        }
        if (send_message(WORKER_PROGRAM, program.send, KIND_POST, work, arg, size)) {
            program.out = true;
            return 0;
        }
        lose();  // gone since its last job: one new start
    }
    run_here(work, arg, size, nullptr);
    return 0;
}

int worker_wait(unsigned ms) {
    if (!program.out) return 1;
    const unsigned long long deadline = worker_channel_ms() + ms;
    bool asked = false;
    for (;;) {
        Header h;
        const Front f = front(program.in, &h);
        if (f == FRONT_WHOLE) {
            if (h.kind != KIND_CALL && h.kind != KIND_NOTE && h.kind != KIND_DONE) {
                lose();
                return 1;
            }
            take(&program.in, h, program.call.bytes);
            if (h.kind == KIND_DONE) {
                program.out = false;
                return 1;
            }
            h.function(program.call.bytes);
            if (h.kind == KIND_CALL &&
                !send_message(WORKER_PROGRAM, program.send, KIND_ANSWER, nullptr, program.call.bytes, h.size)) {
                lose();
                return 1;
            }
            continue;
        }
        if (f == FRONT_BROKEN) {
            lose();
            return 1;
        }
        // Each wait asks the channel at least once, so a wait of 0 takes
        // what has come.
        const unsigned long long now = worker_channel_ms();
        if (asked && now >= deadline) return 0;
        asked = true;
        if (!receive(WORKER_PROGRAM, &program.in, now < deadline ? static_cast<unsigned>(deadline - now) : 0)) {
            lose();
            return 1;
        }
    }
}

void worker_call(DosWork call, void* arg, unsigned size) {
    if (size > DOS_WORKER_ARG_MAX) return;  // refused, as a post of it is
    if (!worker_channel_on_helper()) {
        run_here(call, arg, size, arg);
        return;
    }
    if (!send_message(WORKER_HELPER, helper.send, KIND_CALL, call, arg, size)) worker_channel_end();
    take(&helper.in, next_for_helper(KIND_ANSWER, size), arg);
}

void worker_note(DosWork call, const void* arg, unsigned size) {
    if (size > DOS_WORKER_ARG_MAX) return;
    if (!worker_channel_on_helper()) {
        run_here(call, arg, size, nullptr);
        return;
    }
    if (!send_message(WORKER_HELPER, helper.send, KIND_NOTE, call, arg, size)) worker_channel_end();
}

void worker_serve_next() {
    const Header h = next_for_helper(KIND_POST, 0);
    take(&helper.in, h, helper.job.bytes);
    h.function(helper.job.bytes);
    if (!send_message(WORKER_HELPER, helper.send, KIND_DONE, nullptr, nullptr, 0)) worker_channel_end();
}

void worker_serve() {
    for (;;) worker_serve_next();
}

void worker_protocol_reset() {
    program.started = program.out = false;
    program.in.have = 0;
    helper.in.have = 0;
}
