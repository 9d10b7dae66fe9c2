// Shared by the fuzz targets: one scratch directory per fuzzer process, and
// writing an input into a file there.
#pragma once
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A directory of upper-case letters only, so a DOS path that the program
// upper-cases (FD is) finds it as written. Removed at exit.
inline const std::string& scratch_dir() {
    static std::string dir;
    if (dir.empty()) {
        const char* tmp = getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : "/tmp";
        for (unsigned n = 0; n < 1000 && dir.empty(); ++n) {
            std::string candidate = base + "/TVFZ" + std::to_string(getpid()) + "N" + std::to_string(n);
            if (mkdir(candidate.c_str(), 0700) == 0) dir = candidate;
        }
        if (dir.empty()) abort();
        atexit([] {
            nftw(
                dir.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
                FTW_DEPTH | FTW_PHYS);
        });
    }
    return dir;
}

inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    if (fclose(f) != 0) abort();
}

inline std::string read_file(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

// A broken expectation: a crash that libFuzzer records with its input.
#define FUZZ_CHECK(cond)                                                             \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            abort();                                                                 \
        }                                                                            \
    } while (0)

}  // namespace fuzz
