// The POSIX calls that the tests' fixtures use (the environment, temporary
// directories) and that the mingw-w64 runtime lacks, for the Windows test
// programs: compiled into each of them by the build, ahead of its sources.
#pragma once
#include <direct.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name)) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

// An empty value takes the variable out of a Windows environment.
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

// The six X at the end become letters and digits, tried until a new
// directory is made.
inline char* mkdtemp(char* pattern) {
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long state = 0;
    const size_t n = strlen(pattern);
    if (n < 6 || strcmp(pattern + n - 6, "XXXXXX") != 0) return nullptr;
    if (!state) state = (static_cast<unsigned long long>(_getpid()) << 32) ^ static_cast<unsigned long long>(clock());
    for (int attempt = 0; attempt < 1000; ++attempt) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        unsigned long long bits = state >> 16;
        for (size_t i = n - 6; i < n; ++i, bits /= 36) pattern[i] = digits[bits % 36];
        if (_mkdir(pattern) == 0) return pattern;
    }
    return nullptr;
}

#ifdef __cplusplus
// Windows has no permission bits to give a new directory.
inline int mkdir(const char* path, int) { return _mkdir(path); }
#endif
