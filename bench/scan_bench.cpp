// Cost of one semaphore scan as the semaphore directory grows.
//
//   scan_bench [benchmark flags] COUNT=DIR...
//
// Each DIR is a semaphore directory (bench/run.sh fills it with COUNT files
// that match none of the patterns below). sem_poll/COUNT is sem_poll itself,
// with the time advanced 10 seconds per call so that every call scans: the
// FD exit semaphore search plus the five configured entries, however the
// program goes about them. TASK must be 1 (the FD exit semaphore pattern is
// FDXIT1.*).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_args.h"
#include "events/events.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "semaphores/sem_watch.h"
#include "settings/settings.h"
#include "support/module_state.h"

namespace {

// The five configured semaphores: a plain name, the common wildcard forms
// and a long host name with a wildcard.
const char* const CONFIGURED[] = {"DONE.FLG", "*.SEM", "RESULT.?", "JOB*.RDY", "OUTBOUND-READY-*.FLAG"};
enum { CONFIGURED_COUNT = sizeof CONFIGURED / sizeof CONFIGURED[0] };

ExitEntry entries[CONFIGURED_COUNT];

void use_directory(const BenchDir& d) { std::snprintf(semaphore_dir, sizeof semaphore_dir, "%s", d.prefix.c_str()); }

void configure_entries() {
    for (int i = 0; i < CONFIGURED_COUNT; ++i) {
        std::memset(&entries[i], 0, sizeof entries[i]);
        entries[i].errorlevel = static_cast<int16_t>(30 + i);
        std::snprintf(entries[i].semaphore, sizeof entries[i].semaphore, "%s", CONFIGURED[i]);
        entries[i].next = i + 1 < CONFIGURED_COUNT ? &entries[i + 1] : nullptr;
    }
    exit_list = &entries[0];
}

void bm_sem_poll(benchmark::State& state, BenchDir d) {
    use_directory(d);
    configure_entries();
    pending_exit.due = 0xFFFFFFFFu;
    pending_exit.event = -1;
    sem_reset();
    uint32_t now = 1750000000u;
    for (auto _ : state) {
        now += 10;
        sem_poll(now);
    }
    // A scheduled exit means a configured semaphore matched a filler file.
    if (pending_exit.due != 0xFFFFFFFFu) state.SkipWithError("a configured semaphore matched");
    exit_list = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    return bench_main(argc, argv, sizeof semaphore_dir - std::strlen(CONFIGURED[4]), "sem_poll", bm_sem_poll);
}
