// Fakes of the host services for unit tests: a settable clock, a queue of
// key words, captured console bytes, an exit that throws, and a worker that
// runs its job in the waiting thread (held back while a test says so).
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// Thrown by the fake dos_exit: `code` is what the calling script would see
// (the low 8 bits), `requested` what the program passed.
struct FakeExit {
    int code;
    int requested;
};

// The exit that `call` ended the process with; none when it returned.
template <class Call>
std::optional<FakeExit> exit_of(Call&& call) {
    try {
        call();
    } catch (const FakeExit& e) {
        return e;
    }
    return std::nullopt;
}
enum { NO_EXIT = -1 };
// The exit code that `call` ended the process with; NO_EXIT when it returned.
template <class Call>
int exit_code_of(Call&& call) {
    const std::optional<FakeExit> e = exit_of(call);
    return e ? e->code : NO_EXIT;
}

namespace fake {

struct Host {
    uint32_t now = 0;
    uint64_t monotonic_ms = 0;  // moves with the time slices; a test moves `now` alone for a jump
    std::deque<uint16_t> keys;
    std::vector<uint8_t> key_functions;  // every INT 16h function called
    std::string stdout_bytes;            // DOS character output
    std::string screen_bytes;            // BIOS teletype and INT 29h
    std::string all_bytes;               // everything, in order
    std::vector<uint8_t> teletype_pages;
    uint8_t active_page = 0;
    bool c1_controls = true;  // the screen honours C1 controls, as POSIX terminals do
    bool breaks_held = false;
    int time_slices = 0;               // each one advances both clocks by a second (an idle wait by its seconds)
    std::vector<unsigned> idle_waits;  // the seconds of each idle wait, time slices as 1
    int idle_prepared = 0;
    // The directory watch: the host directories watched, whether it can be
    // started, and a notice or a lost watch for the next dos_notify_take or
    // dos_notify_lost.
    std::vector<std::string> watched;
    bool notify_fails = false;
    bool notice = false;
    bool watch_lost = false;
    unsigned waited_ms = 0;           // by bios_wait_ms: the monotonic clock moves by it, `now` by whole seconds
    void (*on_wait)() = nullptr;      // called after each bios_wait_ms
    std::vector<std::string> shells;  // COMSPEC of each shell run ("(none)" for null)
    const char* program_path = "/opt/fd/tarvik";
    // The worker: needed for every directory while `worker_needed` is set
    // (local disks need none); a job posted while `worker_holds` is set
    // stays out (as on a directory that does not answer) until a wait finds
    // it cleared.
    bool worker_needed = false;
    bool worker_holds = false;
    int worker_posts = 0;
    int worker_waits = 0;
    // A posted job runs in the waiting thread, but stands for the worker's:
    // while it runs (outside its calls and notes, which are the program's
    // thread) a service of the program's thread is a fault, handed to
    // `off_thread` (null: the test program aborts, naming the service).
    bool in_job = false;
    void (*off_thread)(const char* service) = nullptr;
    std::vector<std::string> notifications;  // each message to the service manager
};

extern Host host;

// What reaches the device for a text: the console writes each LF as CR LF.
std::string device(const std::string& text);

// Clears the fakes and the console's channel; call in every test's SetUp.
void reset();
// The worker's fake with no job out (fake_worker.cpp); part of reset().
void worker_reset();

// Called by each fake service of the program's thread (the console, the
// keyboard, the waits, the breaks, the exit, the notices).
void program_thread_only(const char* service);

}  // namespace fake
