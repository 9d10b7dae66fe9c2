// An event file's bytes through load_events' choice of the next event, at a
// few fixed clocks, then through the firing of the chosen event.
#include <cstring>

#include "events/load_events.h"
#include "events/occurrence.h"
#include "events/pending_exit.h"
#include "fakes/fake_host.h"
#include "fdsys/fd_setup.h"
#include "fuzz_support.h"
#include "main/fire_due.h"
#include "platform/common/dos_calendar.h"
#include "semaphores/found_semaphore.h"

namespace {

constexpr uint32_t DAY = 86400;

std::string event_path;

uint32_t at(int year, int mon, int mday, int hour, int min, int sec) {
    DosTm tm{year - 1900, mon - 1, mday, hour, min, sec, 0};
    return dos_time_join(&tm);
}

// The clocks the schedule is chosen at. The last two lie at the ends of the
// 32-bit scale, where only the absence of a crash or a hang is checked.
struct Clock {
    uint32_t now;
    bool sane;
};

bool run_load(uint32_t now) {
    fake::reset();
    fake::host.now = now;
    return exit_code_of(load_events) == NO_EXIT;
}

void check_choice(const uint8_t* data, size_t size, uint32_t now) {
    const uint32_t midnight = now - now % DAY;
    const size_t records = size / FD_EVENT_SIZE;
    if (pending_exit.event < 0) {
        FUZZ_CHECK(pending_exit.event == -1);
        FUZZ_CHECK(pending_exit.due == 0xFFFFFFFFu);
        FUZZ_CHECK(pending_exit.errorlevel == 10);
    } else {
        const size_t n = static_cast<size_t>(pending_exit.event);
        FUZZ_CHECK(n < records);
        const uint8_t* r = data + n * FD_EVENT_SIZE;
        FUZZ_CHECK(r[EV_KIND] == FD_EVENT_EXIT);
        FUZZ_CHECK(r[EV_ERRORLEVEL] == pending_exit.errorlevel);
        // Today's time (24:00 is tomorrow's midnight), a day more for each
        // of today and tomorrow that the mark says has run, up to six more
        // for the weekday: never before today's midnight, less than 9 days on.
        FUZZ_CHECK(pending_exit.due >= midnight);
        FUZZ_CHECK(pending_exit.due - midnight < 9 * DAY);
    }
    FUZZ_CHECK(!sem_exit_scheduled());
    // An every-day event that has never fired is due within today.
    for (size_t i = 0; i < records; ++i) {
        const uint8_t* r = data + i * FD_EVENT_SIZE;
        if (r[EV_KIND] == FD_EVENT_EXIT && (r[EV_DAYS] & 0x80) && r[EV_LAST_RUN] == 0 && r[EV_LAST_RUN + 1] == 0)
            FUZZ_CHECK(pending_exit.event >= 0 && pending_exit.due - midnight <= DAY);
    }
}

// Fires the chosen event: the exit code is its errorlevel, and the file
// changes in that record's last-run date at most. Only a mark that already
// counts for the occurrence on its own day (a clock that was ahead once)
// keeps it from running: then nothing is written and the program waits on.
void check_fire(const uint8_t* data, size_t size) {
    if (pending_exit.event < 0) return;
    const PendingExit chosen = pending_exit;
    const uint8_t* r = data + static_cast<size_t>(chosen.event) * FD_EVENT_SIZE;
    const uint16_t mark = static_cast<uint16_t>(r[EV_LAST_RUN] | r[EV_LAST_RUN + 1] << 8);
    const bool ran = occurrence_has_run(chosen.due, mark, chosen.due);
    const int code = exit_code_of([&chosen] { fire_due(chosen.due); });
    FUZZ_CHECK(code == (ran ? NO_EXIT : chosen.errorlevel));
    const std::string after = fuzz::read_file(event_path);
    FUZZ_CHECK(after.size() == size);
    const size_t rec = static_cast<size_t>(chosen.event) * FD_EVENT_SIZE;
    for (size_t i = 0; i < size; ++i) {
        if (!ran && (i == rec + EV_LAST_RUN || i == rec + EV_LAST_RUN + 1)) continue;
        FUZZ_CHECK(static_cast<uint8_t>(after[i]) == data[i]);
    }
    if (ran) return;
    uint16_t date;
    dos_time_to_packed(chosen.due, &date, nullptr);
    FUZZ_CHECK(static_cast<uint8_t>(after[rec + EV_LAST_RUN]) == (date & 0xFF));
    FUZZ_CHECK(static_cast<uint8_t>(after[rec + EV_LAST_RUN + 1]) == (date >> 8));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& dir = fuzz::scratch_dir();
    event_path = dir + "/EVENT0.FD";  // TASK is not set: task 0
    unsetenv("TASK");
    snprintf(system_dir, sizeof system_dir, "%s/", dir.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Clock clocks[] = {
        {at(2025, 6, 16, 10, 0, 0), true},    // a Monday morning
        {at(2025, 6, 22, 23, 59, 59), true},  // the last second of a Sunday
        {at(2025, 6, 19, 0, 0, 0), true},     // a Thursday's first second
        {0, false},
        {0xFFFFFFFFu - 3600, false},
    };
    fuzz::write_file(event_path, data, size);
    for (const Clock& c : clocks) {
        FUZZ_CHECK(run_load(c.now));
        if (c.sane) check_choice(data, size, c.now);
    }
    FUZZ_CHECK(run_load(clocks[0].now));
    check_fire(data, size);
    return 0;
}
