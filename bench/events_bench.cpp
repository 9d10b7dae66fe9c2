// Cost of reading the event file at start-up as it grows.
//
//   events_bench [benchmark flags] COUNT=DIR...
//
// Each DIR is a system directory whose EVENT1.FD holds COUNT records
// (bench/run.sh writes them); load_events reads the whole file each time.
// TASK must be 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_args.h"
#include "events/load_events.h"
#include "events/pending_exit.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"

namespace {

void bm_load_events(benchmark::State& state, BenchDir d) {
    std::snprintf(system_dir, sizeof system_dir, "%s", d.prefix.c_str());
    for (auto _ : state) {
        load_events();
        benchmark::DoNotOptimize(pending_exit.due);
    }
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * std::stod(d.count), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
    return bench_main(argc, argv, sizeof event_file - std::strlen("EVENT1.FD"), "load_events", bm_load_events);
}
