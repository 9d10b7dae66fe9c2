#include "main/wait_loop.h"

#include "console/clock_line.h"
#include "events/load_events.h"
#include "events/next_event_line.h"
#include "events/pending_exit.h"
#include "main/fire_due.h"
#include "main/keys.h"
#include "platform/dos_process.h"
#include "platform/dos_time.h"
#include "semaphores/found_semaphore.h"
#include "semaphores/scan_handoff.h"
#include "semaphores/sem_watch.h"

namespace {

// How far the clock may run ahead of the time that passed before it counts
// as moved. Back by more than the rounding of whole seconds is always a move.
constexpr int64_t JUMP_AHEAD_S = 60;
constexpr int64_t JUMP_BACK_S = 2;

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
    reload_events();
}

}  // namespace

int release_time_slice() { return dos_release_time_slice(); }

WaitState wait_start() { return WaitState{0xFFFFFFFFu, 0}; }

void wait_loop_pass(WaitState* state) {
    const uint32_t now = dos_time_now();
    if (now == state->previous) {
        release_time_slice();
        return;
    }
    const uint64_t now_ms = dos_monotonic_ms();
    const bool jumped = clock_jumped(state, now, now_ms);
    state->previous = now;
    state->previous_ms = now_ms;
    show_clock(now);
    // A reload that found the event file held is tried again at each pass;
    // meanwhile the old event schedule is not fired from.
    if (jumped || events_reload_owed()) follow_clock_jump();
    if (!events_reload_owed() || sem_exit_scheduled()) fire_due(now);
    sem_poll(now);
    // A wait for a take's outcome kept the clock going: its last second is
    // the pass's, shown already.
    if (const uint32_t shown = scan_handoff_clock_shown()) {
        state->previous = shown;
        state->previous_ms = dos_monotonic_ms();
    }
    if (bios_key(key_peek_function) != 0) handle_key(static_cast<uint16_t>(bios_key(key_read_function)));
}

void wait_loop() {
    WaitState state = wait_start();
    for (;;) wait_loop_pass(&state);
}
