// The COUNT=DIR arguments of the benchmark programs, and their main.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fdsys/task_number.h"

struct BenchDir {
    std::string count;   // digits: the number of files or records in it
    std::string prefix;  // the directory, ending in a separator as the program's prefixes do
};

// Reads the arguments left after the benchmark flags. `room` is the prefix
// buffer's size less the longest name appended to it. False (after a usage
// line) when an argument is malformed or none is given.
inline bool bench_dirs(int argc, char** argv, size_t room, std::vector<BenchDir>* out) {
    for (int i = 1; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        const bool digits =
            eq && eq != argv[i] && std::strspn(argv[i], "0123456789") == static_cast<size_t>(eq - argv[i]);
        if (!digits || !eq[1]) break;
        BenchDir d{std::string(argv[i], static_cast<size_t>(eq - argv[i])), eq + 1};
        if (d.prefix.back() != '/' && d.prefix.back() != '\\') d.prefix += '/';
        if (d.prefix.size() >= room) {
            std::fprintf(stderr, "%s: directory name too long for the program's buffers\n", eq + 1);
            return false;
        }
        out->push_back(d);
    }
    if (out->empty() || out->size() != static_cast<size_t>(argc - 1)) {
        std::fprintf(stderr, "usage: %s [benchmark flags] COUNT=DIR...\n", argv[0]);
        return false;
    }
    return true;
}

// Google Benchmark's flags taken, then the directories of task 1; false
// (after a message) when the task or an argument is wrong.
inline bool bench_start(int* argc, char** argv, size_t room, std::vector<BenchDir>* dirs) {
    benchmark::Initialize(argc, argv);
    if (task_number() != 1) {
        std::fprintf(stderr, "%s: run with TASK=1\n", argv[0]);
        return false;
    }
    return bench_dirs(*argc, argv, room, dirs);
}

// The main of a benchmark program: `bench` runs once per COUNT=DIR argument,
// as "<name>/<COUNT>". The program's paths are those of task 1.
inline int bench_main(int argc, char** argv, size_t room, const char* name,
                      void (*bench)(benchmark::State&, BenchDir)) {
    std::vector<BenchDir> dirs;
    if (!bench_start(&argc, argv, room, &dirs)) return 2;
    for (const BenchDir& d : dirs)
        benchmark::RegisterBenchmark((std::string(name) + "/" + d.count).c_str(), bench, d)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
