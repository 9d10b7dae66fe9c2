#include "main/wait_loop.h"

#include "console/clock_line.h"
#include "events/load_events.h"
#include "events/pending_exit.h"
#include "main/fire_due.h"
#include "main/keys.h"
#include "main/schedule_anew.h"
#include "platform/dos_process.h"
#include "platform/dos_time.h"
#include "semaphores/found_semaphore.h"
#include "semaphores/scan_handoff.h"
#include "semaphores/sem_notify.h"
#include "semaphores/sem_watch.h"

namespace {

// How far the clock may run ahead of the time that passed before it counts
// as moved. Back by more than the rounding of whole seconds is always a move.
constexpr int64_t JUMP_AHEAD_S = 60;
constexpr int64_t JUMP_BACK_S = 2;
// A reload of the event schedule that found the file held is tried again
// this often.
constexpr uint32_t RELOAD_RETRY_S = 1;
// Scans that notices bring between passes are this far apart at least, so
// that a busy directory costs at most one scan a second.
constexpr uint64_t NOTICE_SCAN_SPACING_MS = 1000;
// The longest idle wait: the scan spacing bounds it anyway.
constexpr uint32_t IDLE_MAX_S = 10;

// Told by the monotonic clock, not by the size of the step: a clock that
// runs fast (a test's) or a pass held up by the shell key is no jump.
bool clock_jumped(const WaitState* s, uint32_t now, uint64_t now_ms) {
    if (s->previous == 0xFFFFFFFFu) return false;
    const int64_t wall = static_cast<int64_t>(now) - static_cast<int64_t>(s->previous);
    const int64_t passed = static_cast<int64_t>((now_ms - s->previous_ms) / 1000);
    return wall - passed > JUMP_AHEAD_S || wall - passed < -JUMP_BACK_S;
}

// As a restart at this moment would: the event schedule anew. An exit that a
// semaphore scheduled stays, as a scheduled exit is never withdrawn.
void follow_clock_jump() {
    if (sem_exit_scheduled()) return;
    schedule_anew(HELD_KEEPS_SCHEDULE);
}

// The semaphore watch at `now`; a wait for a take's outcome kept the clock
// going: its last second is the pass's, shown already.
void watch(WaitState* state, uint32_t now) {
    sem_poll(now);
    if (const uint32_t shown = scan_handoff_clock_shown()) {
        state->previous = shown;
        state->previous_ms = dos_monotonic_ms();
    }
}

// How many whole seconds the loop has nothing to do after the pass of `now`.
unsigned idle_seconds(uint32_t now) {
    // The clock line is written every second; a scan that is out, a reload
    // that is owed, a scan owed after a notice are looked at every second.
    if (clock_line_on() || scan_handoff_out() || events_reload_owed() || sem_scan_owed()) return 1;
    uint32_t wake = sem_next_scan(now);
    if (pending_exit.due < wake) wake = pending_exit.due;
    if (wake <= now) return 1;
    return wake - now < IDLE_MAX_S ? wake - now : IDLE_MAX_S;
}

// Between passes: the scan a notice brought, or the wait.
void between_passes(WaitState* state, uint32_t now) {
    if (sem_notify_noticed()) sem_scan_soon();
    if (sem_scan_owed() && !scan_handoff_out()) {
        const uint64_t ms = dos_monotonic_ms();
        if (ms - state->notice_scan_ms >= NOTICE_SCAN_SPACING_MS || state->notice_scan_ms == 0) {
            state->notice_scan_ms = ms;
            watch(state, now);
            return;
        }
    }
    dos_idle_wait(idle_seconds(now));
}

}  // namespace

int release_time_slice() { return dos_release_time_slice(); }

WaitState wait_start() { return WaitState{0xFFFFFFFFu, 0, 0, 0}; }

void wait_loop_pass(WaitState* state) {
    const uint32_t now = dos_time_now();
    if (now == state->previous) {
        between_passes(state, now);
        return;
    }
    const uint64_t now_ms = dos_monotonic_ms();
    const bool jumped = clock_jumped(state, now, now_ms);
    state->previous = now;
    state->previous_ms = now_ms;
    show_clock(now);
    // A reload that found the event file held is tried again every
    // RELOAD_RETRY_S; meanwhile the old event schedule is not fired from.
    const bool retry =
        events_reload_owed() && (now - state->reload_tried >= RELOAD_RETRY_S || now < state->reload_tried);
    if (jumped || retry) {
        state->reload_tried = now;
        follow_clock_jump();
    }
    if (!events_reload_owed() || sem_exit_scheduled()) fire_due(now);
    if (sem_notify_noticed()) sem_scan_soon();
    watch(state, now);
    if (bios_key(key_peek_function) != 0) handle_key(static_cast<uint16_t>(bios_key(key_read_function)));
}

void wait_loop() {
    WaitState state = wait_start();
    for (;;) wait_loop_pass(&state);
}
