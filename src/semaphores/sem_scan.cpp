#include "semaphores/sem_scan.h"

#include <cstdio>
#include <cstring>

#include "fdsys/fd_setup.h"
#include "platform/common/dos_path_split.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "platform/dos_worker.h"
#include "semaphores/found_semaphore.h"
#include "semaphores/scan_handoff.h"

namespace {

// The work space of one scan. An entry beyond it, or one whose directory or
// patterns find no room, is watched with searches of its own, in its turn:
// the decisions stay the same, only that entry's directory is read again.
enum { SCAN_DIRECTORIES = 8, SCAN_ENTRIES = 32, FINDS_KEPT = 4 };

// A file an entry found, kept for the decisions after the directory pass.
// Only a file due earlier than every one before it can ever be scheduled
// (the scheduled exit only moves earlier), so only those are kept.
struct Found {
    char name[256];
    char host_name[DOS_HOST_NAME_SIZE];
    uint32_t time;
    uint32_t due;
};

struct EntryPlan {
    const ExitEntry* entry;
    int ifnot_directory, ifnot_pattern;  // -1: no condition
    int sem_directory, sem_pattern;      // -1: nothing to search (the name does not fit)
    char drive[SEM_DRIVE_SIZE];
    char directory[SEM_DIRECTORY_SIZE];
    bool ifnot_found;
    bool overflow;  // found more than it keeps: searched again on its own
    unsigned kept;
    Found found[FINDS_KEPT];
};

enum PatternRole { ROLE_EXIT, ROLE_IFNOT, ROLE_SEMAPHORE };

struct PatternUse {
    PatternRole role;
    unsigned entry;
    char name[SEM_PATH_SIZE];
};

struct Directory {
    char dos_directory[SEM_PATH_SIZE];
    unsigned patterns;
    PatternUse use[DOS_SCAN_PATTERNS];
    DosFoundEntry where;  // as the pass found it; its name part empty
};

struct Plan {
    Directory directory[SCAN_DIRECTORIES];
    unsigned directories;
    EntryPlan entry[SCAN_ENTRIES];
    unsigned entries;
    const ExitEntry* rest;  // the first entry without a plan
};

Plan plan;
DosScan scan;
DosFoundEntry entry_found;

// The directory part of a search path (up to its last separator, or its
// drive), the name part behind it: the split the directory search makes.
const char* split(const char* search, char* directory) {
    const size_t n = dos_path_split(search).name_offset;
    std::memcpy(directory, search, n);
    directory[n] = '\0';
    return search + n;
}

// The pattern's place in the plan: its directory and its number there; false
// when there is no room.
bool place(const char* search, PatternRole role, unsigned entry, int* directory, int* pattern) {
    char dir[SEM_PATH_SIZE];
    const char* name = split(search, dir);
    unsigned d = 0;
    while (d < plan.directories && std::strcmp(plan.directory[d].dos_directory, dir) != 0) ++d;
    if (d == plan.directories) {
        if (d == SCAN_DIRECTORIES) return false;
        std::memcpy(plan.directory[d].dos_directory, dir, sizeof dir);
        plan.directory[d].patterns = 0;
        ++plan.directories;
    }
    Directory& where = plan.directory[d];
    if (where.patterns == DOS_SCAN_PATTERNS) return false;
    PatternUse& use = where.use[where.patterns];
    use.role = role;
    use.entry = entry;
    std::snprintf(use.name, sizeof use.name, "%s", name);
    *directory = static_cast<int>(d);
    *pattern = static_cast<int>(where.patterns++);
    return true;
}

// Undoes the last placement of a directory (an entry that found no room for
// its second pattern).
void unplace(int directory) {
    if (directory >= 0) --plan.directory[directory].patterns;
}

bool plan_entry(const ExitEntry* e, unsigned index) {
    EntryPlan& p = plan.entry[index];
    p.entry = e;
    p.ifnot_directory = p.ifnot_pattern = p.sem_directory = p.sem_pattern = -1;
    p.ifnot_found = p.overflow = false;
    p.kept = 0;
    p.drive[0] = p.directory[0] = '\0';
    char search[SEM_PATH_SIZE], drive[SEM_DRIVE_SIZE], directory[SEM_DIRECTORY_SIZE];
    // A name that does not fit the work space counts as no file.
    if (e->ifnotexist[0] && sem_path(e->ifnotexist, search, drive, directory) == 0 &&
        !place(search, ROLE_IFNOT, index, &p.ifnot_directory, &p.ifnot_pattern))
        return false;
    if (sem_path(e->semaphore, search, p.drive, p.directory) == 0 &&
        !place(search, ROLE_SEMAPHORE, index, &p.sem_directory, &p.sem_pattern)) {
        unplace(p.ifnot_directory);
        return false;
    }
    return true;
}

void make_plan() {
    plan.directories = 0;
    plan.entries = 0;
    plan.rest = nullptr;
    char exit_pattern[SEM_PATH_SIZE];
    int d, i;
    if (sem_exit_pattern(exit_pattern) == 0) place(exit_pattern, ROLE_EXIT, 0, &d, &i);
    for (const ExitEntry* e = exit_list; e; e = e->next) {
        if (!e->semaphore[0]) continue;
        if (plan.entries == SCAN_ENTRIES || !plan_entry(e, plan.entries)) {
            plan.rest = e;
            return;
        }
        ++plan.entries;
    }
}

void keep(EntryPlan* p, const DosScanMatch& m, uint32_t now) {
    const ExitEntry* e = p->entry;
    if (e->deletesemaphore) {
        dos_scan_entry(&scan, &m, &entry_found);
        if (scan_passed_by(e, &entry_found)) return;
    }
    char path[SEM_PATH_SIZE];
    if (sem_exit_path(m.name, p->drive, p->directory, path) != 0) return;
    const uint32_t due = sem_due(e, m.time, now);
    if (p->kept > 0 && !(due < p->found[p->kept - 1].due)) return;
    if (p->kept == FINDS_KEPT) {
        p->overflow = true;
        return;
    }
    Found& f = p->found[p->kept++];
    std::memcpy(f.name, m.name, sizeof f.name);
    std::snprintf(f.host_name, sizeof f.host_name, "%s", m.host_name);
    f.time = m.time;
    f.due = due;
}

// The take of an exit semaphore: its start and its outcome are the
// program's decisions, the deletion between them is made here, where the
// scan runs.
bool take(const DosScanMatch& m, const DosFoundEntry* found, uint32_t now) {
    if (!scan_take_start(m.name, found, m.time, m.size, now)) return false;
    const int code = dos_delete_found(found) == 0 ? 0 : dos_error_number;
    return scan_take_outcome(m.name, found, m.time, m.size, code);
}

void pass(Directory* d, uint32_t now) {
    d->where.name[0] = '\0';
    scan_reading(d->dos_directory);
    if (dos_scan_open(d->dos_directory, &scan) != 0) {
        dos_scan_close(&scan);
        return;  // a directory that isn't there holds no file
    }
    for (unsigned i = 0; i < d->patterns; ++i) dos_scan_add(&scan, d->use[i].name);
    std::memcpy(&d->where, &scan.directory, sizeof d->where);
    DosScanMatch m;
    while (dos_scan_next(&scan, &m) == 0) {
        for (uint32_t bits = m.patterns; bits; bits &= bits - 1) {
            const PatternUse& use = d->use[__builtin_ctz(bits)];
            if (use.role == ROLE_EXIT) {
                dos_scan_entry(&scan, &m, &entry_found);
                if (take(m, &entry_found, now)) {
                    dos_scan_close(&scan);
                    scan_exit_taken(m.name);
                }
            } else if (use.role == ROLE_IFNOT) {
                plan.entry[use.entry].ifnot_found = true;
            } else {
                keep(&plan.entry[use.entry], m, now);
            }
        }
    }
    dos_scan_close(&scan);
}

// True when any file matches (an ifnotexist condition). A name that does not
// fit the work space counts as no file.
bool any_file(const char* name) {
    char search[SEM_PATH_SIZE], drive[SEM_DRIVE_SIZE], directory[SEM_DIRECTORY_SIZE];
    return sem_path(name, search, drive, directory) == 0 && sem_any_file(search);
}

// The entry watched with searches of its own, as one that the scan's work
// space has no room for: every file it finds goes to the same decision.
void search_entry_alone(const ExitEntry* e, uint32_t now) {
    if (!e->semaphore[0]) return;
    if (e->ifnotexist[0]) {
        scan_reading(e->ifnotexist);
        if (any_file(e->ifnotexist)) return;
    }
    char search[SEM_PATH_SIZE], drive[SEM_DRIVE_SIZE], directory[SEM_DIRECTORY_SIZE];
    if (sem_path(e->semaphore, search, drive, directory) != 0) return;
    scan_reading(e->semaphore);
    DosFindData f;
    for (int r = dos_find_first(search, &f); r == 0; r = dos_find_next(&f))
        scan_schedule(e, f.name, f.time, &f.found, drive, directory, now);
}

void decide(const EntryPlan& p, uint32_t now) {
    if (p.ifnot_found || p.sem_directory < 0) return;
    if (p.overflow) {
        search_entry_alone(p.entry, now);
        return;
    }
    const Directory& d = plan.directory[p.sem_directory];
    for (unsigned i = 0; i < p.kept; ++i) {
        std::memcpy(&entry_found, &d.where, sizeof entry_found);
        std::snprintf(entry_found.name, sizeof entry_found.name, "%s", p.found[i].host_name);
        scan_schedule(p.entry, p.found[i].name, p.found[i].time, &entry_found, p.drive, p.directory, now);
    }
}

// The directory part of a configured name, as it is searched.
bool name_needs_worker(const char* name) {
    char search[SEM_PATH_SIZE], drive[SEM_DRIVE_SIZE], directory[SEM_DIRECTORY_SIZE];
    if (sem_path(name, search, drive, directory) != 0) return false;
    char dir[SEM_PATH_SIZE];
    split(search, dir);
    return dos_worker_needed(dir);
}

}  // namespace

bool sem_scan_needs_worker() {
    make_plan();
    for (unsigned d = 0; d < plan.directories; ++d)
        if (dos_worker_needed(plan.directory[d].dos_directory)) return true;
    for (const ExitEntry* e = plan.rest; e; e = e->next) {
        if (!e->semaphore[0]) continue;
        if ((e->ifnotexist[0] && name_needs_worker(e->ifnotexist)) || name_needs_worker(e->semaphore)) return true;
    }
    return false;
}

void sem_scan(uint32_t now) {
    make_plan();
    sem_scan_planned(now);
}

void sem_scan_planned(uint32_t now) {
    // The semaphore directory holds the exit semaphore and comes first: an
    // exit semaphore found there ends the process before any decision.
    for (unsigned d = 0; d < plan.directories; ++d) pass(&plan.directory[d], now);
    for (unsigned i = 0; i < plan.entries; ++i) decide(plan.entry[i], now);
    for (const ExitEntry* e = plan.rest; e; e = e->next) search_entry_alone(e, now);
}
