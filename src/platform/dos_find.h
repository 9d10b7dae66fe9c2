// Directory search (find first / find next) with search attribute 0: ordinary
// files only. A failure of any kind counts as no match. A search holds its
// state in DosFindData itself: it never takes memory from the heap, so it
// can't fail for want of it.
#pragma once
#include <cstdint>

enum {
    DOS_HOST_PATH_SIZE = 4096,
    DOS_HOST_NAME_SIZE = 256,
    DOS_FIND_STATE_SIZE = 33280,  // the host's directory buffer and the compiled pattern
};

// The entry a search found, in the host's own terms: the directory it was
// found in and the name as the host spells it there. The DOS name may stand
// for another file on the host (another letter case, a directory of the
// same name); this never does.
struct DosFoundEntry {
    char directory[DOS_HOST_PATH_SIZE];
    uint64_t directory_device;  // the directory as it was at the search
    uint64_t directory_inode;
    char name[DOS_HOST_NAME_SIZE];  // empty: no entry
};

struct DosFindData {
    char name[256];   // 8.3 names upper-cased as DOS reports them; other host names as they are
    uint32_t time;    // last write on the program's time scale, 2-second resolution
    uint32_t size;
    DosFoundEntry found;  // the entry behind `name`
    // Search state, owned by the platform: null once the search is closed.
    void* state;
    alignas(8) unsigned char state_space[DOS_FIND_STATE_SIZE];
};

// 0 when a match was found, else -1 (error number translated). After a -1
// the search is closed; dos_find_close ends it early and may be called twice.
// Host names that could not be handed back as the same file (on POSIX a name
// holding "\" or ":", which a DOS path would split) are never reported.
int dos_find_first(const char* pattern, DosFindData* f);
int dos_find_next(DosFindData* f);
void dos_find_close(DosFindData* f);
