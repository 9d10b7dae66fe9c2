// Cost of one semaphore scan as the semaphore directory grows.
//
//   scan_bench [benchmark flags] COUNT=DIR...
//
// Each DIR is a semaphore directory (bench/run.sh fills it with COUNT files
// that match none of the patterns below). sem_poll/COUNT is sem_poll itself,
// with the time advanced 10 seconds per call so that every call scans: the
// FD exit semaphore search plus the five configured entries, however the
// program goes about them. sem_poll_cadence/COUNT is the same scan at the
// program's own cadence: each one just after a whole second that the
// process slept to, timed alone (TARVIK_BENCH_CADENCE scans, default 3).
// Every scan is timed until its decisions are made, however many passes of
// the wait that takes (on a local disk it runs on the program's thread;
// where a directory may not answer, in the helper process). The counter
// "listings" is the directory listings a scan begins. TARVIK_BENCH_ENTRIES=N
// (more than 5) adds entries of the same five shapes up to N, none matching
// a filler file, so that settings of N entries are measured.
// TASK must be 1 (the FD exit semaphore pattern is FDXIT1.*).
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_args.h"
#include "events/pending_exit.h"
#include "fdsys/fd_setup.h"
#include "platform/posix/fs/dir_read.h"
#include "semaphores/scan_handoff.h"
#include "semaphores/sem_watch.h"
#include "settings/settings.h"
#include "support/module_state.h"

namespace {

// One whole scan: the pass that starts it, and those that wait for it.
void scan_whole(uint32_t now) {
    sem_poll(now);
    while (scan_handoff_out()) sem_poll(now);
}

// The five configured semaphores: a plain name, the common wildcard forms
// and a long host name with a wildcard.
const char* const CONFIGURED[] = {"DONE.FLG", "*.SEM", "RESULT.?", "JOB*.RDY", "OUTBOUND-READY-*.FLAG"};
enum { CONFIGURED_COUNT = sizeof CONFIGURED / sizeof CONFIGURED[0] };

enum { ENTRIES_MAX = 200 };
ExitEntry entries[ENTRIES_MAX];
char extra_names[ENTRIES_MAX][32];

int entry_count() {
    const char* n = std::getenv("TARVIK_BENCH_ENTRIES");
    const int v = n ? std::atoi(n) : 0;
    return v > CONFIGURED_COUNT ? (v < ENTRIES_MAX ? v : ENTRIES_MAX) : CONFIGURED_COUNT;
}

// Entry i beyond the five: the shape of entry i % 5, its own name.
const char* entry_name(int i) {
    if (i < CONFIGURED_COUNT) return CONFIGURED[i];
    static const char* const shapes[] = {"DONE%d.FLG", "X%d*.SEM", "RES%d.?", "JOB%d-*.RDY", "OUTBOUND-%d-*.FLAG"};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(extra_names[i], sizeof extra_names[i], shapes[i % CONFIGURED_COUNT], i);
#pragma GCC diagnostic pop
    return extra_names[i];
}

void use_directory(const BenchDir& d) { std::snprintf(semaphore_dir, sizeof semaphore_dir, "%s", d.prefix.c_str()); }

void configure_entries() {
    const int n = entry_count();
    for (int i = 0; i < n; ++i) {
        std::memset(&entries[i], 0, sizeof entries[i]);
        entries[i].errorlevel = static_cast<int16_t>(30 + i % 5);
        std::snprintf(entries[i].semaphore, sizeof entries[i].semaphore, "%s", entry_name(i));
        entries[i].next = i + 1 < n ? &entries[i + 1] : nullptr;
    }
    exit_list = &entries[0];
}

// The watch of directory `d`, nothing scheduled: the time of its first scan.
uint32_t start_watch(const BenchDir& d) {
    use_directory(d);
    configure_entries();
    pending_exit.due = 0xFFFFFFFFu;
    pending_exit.event = -1;
    sem_reset();
    return 1750000000u;
}

// A scheduled exit means a configured semaphore matched a filler file.
void end_watch(benchmark::State& state) {
    if (pending_exit.due != 0xFFFFFFFFu) state.SkipWithError("a configured semaphore matched");
    exit_list = nullptr;
}

void bm_sem_poll(benchmark::State& state, BenchDir d) {
    uint32_t now = start_watch(d);
    const unsigned long listings = dir_read_listings();
    for (auto _ : state) {
        now += 10;
        scan_whole(now);
    }
    state.counters["listings"] =
        static_cast<double>(dir_read_listings() - listings) / static_cast<double>(state.iterations());
    end_watch(state);
}

// Just past the next whole second, as the program wakes to scan.
void sleep_to_second() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct timespec wake = {now.tv_sec + 1, 1000000L};
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &wake, nullptr) != 0) {
    }
}

void bm_sem_poll_cadence(benchmark::State& state, BenchDir d) {
    uint32_t now = start_watch(d);
    for (auto _ : state) {
        sleep_to_second();
        const auto start = std::chrono::steady_clock::now();
        now += 10;
        scan_whole(now);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    end_watch(state);
}

int cadence_scans() {
    const char* n = std::getenv("TARVIK_BENCH_CADENCE");
    const int v = n ? std::atoi(n) : 0;
    return v > 0 ? v : 3;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t room = sizeof semaphore_dir - 24;  // the longest name: OUTBOUND-199-*.FLAG and more
    std::vector<BenchDir> dirs;
    if (!bench_start(&argc, argv, room, &dirs)) return 2;
    for (const BenchDir& d : dirs) {
        benchmark::RegisterBenchmark(("sem_poll/" + d.count).c_str(), bm_sem_poll, d)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("sem_poll_cadence/" + d.count).c_str(), bm_sem_poll_cadence, d)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime()
            ->Iterations(cadence_scans());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
