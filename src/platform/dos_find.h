// Directory search (find first / find next) with search attribute 0: ordinary
// files only. A failure of any kind counts as no match.
#pragma once
#include <cstdint>

struct DosFindData {
    char name[256];   // 8.3 names upper-cased as DOS reports them; other host names as they are
    uint32_t time;    // last write on the program's time scale, 2-second resolution
    uint32_t size;
    // Search state, owned by the platform.
    void* state;
};

// 0 when a match was found, else -1 (error number translated). After a -1
// the search is closed; dos_find_close ends it early and may be called twice.
int dos_find_first(const char* pattern, DosFindData* f);
int dos_find_next(DosFindData* f);
void dos_find_close(DosFindData* f);
