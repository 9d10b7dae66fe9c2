// nftw() for the Windows test programs (the tests' temporary directories are
// removed with it): a walk of the tree below `path`, each directory after its
// contents (FTW_DEPTH); links are not followed (Windows' listing does not).
#pragma once
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

struct FTW {
    int base;
    int level;
};

enum { FTW_F = 0, FTW_D = 1, FTW_DNR = 2, FTW_NS = 3, FTW_DP = 5 };
enum { FTW_PHYS = 1, FTW_DEPTH = 8 };

inline int tarvik_ftw_walk(const char* path, int (*fn)(const char*, const struct stat*, int, struct FTW*), int level) {
    struct stat st;
    const bool known = stat(path, &st) == 0;
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    struct FTW where = {last ? static_cast<int>(last - path + 1) : 0, level};
    if (!known) return fn(path, &st, FTW_NS, &where);
    if (!(st.st_mode & _S_IFDIR)) return fn(path, &st, FTW_F, &where);
    char pattern[MAX_PATH * 2];
    std::snprintf(pattern, sizeof pattern, "%s\\*", path);
    WIN32_FIND_DATAA entry;
    const HANDLE h = FindFirstFileA(pattern, &entry);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!std::strcmp(entry.cFileName, ".") || !std::strcmp(entry.cFileName, "..")) continue;
            char child[MAX_PATH * 2];
            std::snprintf(child, sizeof child, "%s\\%s", path, entry.cFileName);
            if (const int r = tarvik_ftw_walk(child, fn, level + 1)) {
                FindClose(h);
                return r;
            }
        } while (FindNextFileA(h, &entry));
        FindClose(h);
    }
    return fn(path, &st, FTW_DP, &where);
}

inline int nftw(const char* path, int (*fn)(const char*, const struct stat*, int, struct FTW*), int, int) {
    return tarvik_ftw_walk(path, fn, 0);
}
