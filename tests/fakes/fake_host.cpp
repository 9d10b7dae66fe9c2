/*
 * Replaces the platform's clock, console, keyboard, notification and process services with
 * versions that work on one shared record, fake::host. A test calls reset(), sets the inputs in
 * host, runs the program's code and then reads what was logged there. Time moves only through the
 * wait functions or the test itself, so nothing really sleeps. Services bound to the program's
 * thread pass through program_thread_only() before they touch the record.
 */
#include "fakes/fake_host.h"

#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/service_status.h"
#include "platform/common/dos_error.h"
#include "platform/dos_console.h"
#include "platform/dos_keyboard.h"
#include "platform/dos_notify.h"
#include "platform/dos_process.h"
#include "platform/dos_time.h"
#include "platform/service_notify.h"

namespace fake {

Host host;

// Turns each '\n' into "\r\n" whatever stands before it, so text already ending in "\r\n" comes
// out as "\r\r\n".
std::string device(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Assigning a fresh Host also drops queued keys and hooks, so tests set their inputs after this
// call.
void reset() {
    host = Host{};
    worker_reset();
    con_reset();
    status_reset();
}

// Outside a worker's job this does nothing. Inside one, the off_thread hook gets the service's
// name and the service then carries on; with no hook set the whole test process aborts.
void program_thread_only(const char* service) {
    if (!host.in_job) return;
    if (host.off_thread) {
        host.off_thread(service);
        return;
    }
    std::fprintf(stderr, "%s called from the worker's job, off the program's thread\n", service);
    std::abort();
}

}  // namespace fake

using fake::host;
using fake::program_thread_only;

uint32_t dos_time_now() { return host.now; }
uint64_t dos_monotonic_ms() { return host.monotonic_ms; }

// all_bytes also receives the screen output below, which keeps the order between the two streams.
void dos_char_output(const char* bytes, unsigned n) {
    program_thread_only("dos_char_output");
    host.stdout_bytes.append(bytes, n);
    host.all_bytes.append(bytes, n);
}

void bios_teletype_output(const char* bytes, unsigned n, uint8_t page) {
    program_thread_only("bios_teletype_output");
    host.teletype_pages.push_back(page);
    host.screen_bytes.append(bytes, n);
    host.all_bytes.append(bytes, n);
}

void dos_fast_console_output(const char* bytes, unsigned n) {
    program_thread_only("dos_fast_console_output");
    host.screen_bytes.append(bytes, n);
    host.all_bytes.append(bytes, n);
}

uint8_t bios_video_page() { return host.active_page; }

bool dos_console_c1_controls() { return host.c1_controls; }

// Returns true when no key is waiting, in the manner of the BIOS zero flag.
bool bios_keyboard(uint8_t function, uint16_t* ax) {
    program_thread_only("bios_keyboard");
    host.key_functions.push_back(function);
    const bool peek = function == BIOS_KEY_PEEK || function == BIOS_KEY_PEEK_ENHANCED;
    if (host.keys.empty()) {
        *ax = 0;
        return true;
    }
    *ax = host.keys.front();
    // A peek leaves the key queued, so the next read returns the same one.
    if (!peek) host.keys.pop_front();
    return false;
}

void dos_set_args(int, char**) {}
const char* dos_program_path() { return host.program_path; }
const char* dos_platform_name() { return "Test"; }
const char* dos_shell_fallback() { return "else the test's shell"; }
const char* dos_manual_place() { return "the test's manual"; }

// Both clocks jump by the full wait at once.
int dos_idle_wait(unsigned seconds) {
    program_thread_only("dos_idle_wait");
    ++host.time_slices;
    host.idle_waits.push_back(seconds);
    host.now += seconds;
    host.monotonic_ms += 1000ull * seconds;
    return 0;
}

int dos_release_time_slice() { return dos_idle_wait(1); }

void dos_idle_prepare() { ++host.idle_prepared; }

int dos_notify_start() { return host.notify_fails ? dos_error_fail(DOSERR_TOO_MANY_OPEN) : 0; }

int dos_notify_watch(const char* host_dir) {
    program_thread_only("dos_notify_watch");
    if (host.notify_fails) return dos_error_fail(DOSERR_TOO_MANY_OPEN);
    // Watching a directory again succeeds without a second entry.
    for (const std::string& w : host.watched)
        if (w == host_dir) return 0;
    host.watched.push_back(host_dir);
    return 0;
}

// Reading clears the notice, so each one is reported once.
bool dos_notify_take() {
    program_thread_only("dos_notify_take");
    const bool n = host.notice;
    host.notice = false;
    return n;
}

bool dos_notify_lost() {
    const bool l = host.watch_lost;
    host.watch_lost = false;
    return l;
}

void bios_wait_ms(unsigned ms) {
    program_thread_only("bios_wait_ms");
    const uint64_t before = host.monotonic_ms;
    host.waited_ms += ms;
    host.monotonic_ms += ms;
    // Adds the whole seconds crossed, so short waits add up: from 900 ms, a wait of 250 gives
    // 1150, and 1 - 0 moves the clock by one second.
    host.now += static_cast<uint32_t>(host.monotonic_ms / 1000 - before / 1000);
    // Runs after the clocks have moved, so the hook sees the new time.
    if (host.on_wait) host.on_wait();
}

void dos_run_shell(const char* comspec) {
    program_thread_only("dos_run_shell");
    host.shells.push_back(comspec ? comspec : "(none)");
}

void dos_hold_breaks() {
    program_thread_only("dos_hold_breaks");
    host.breaks_held = true;
}
void dos_release_breaks() {
    program_thread_only("dos_release_breaks");
    host.breaks_held = false;
}

void dos_exit(int code) {
    program_thread_only("dos_exit");
    // Throwing keeps the promise not to return to the caller. The low byte stands beside the full
    // code: 259 gives 3 and 259.
    throw FakeExit{code & 0xFF, code};
}

void service_notify(const char* message) {
    program_thread_only("service_notify");
    host.notifications.emplace_back(message);
}
