#include "semaphores/sem_scan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fdsys/fd_setup.h"
#include "platform/common/dos_error.h"
#include "platform/common/dos_find.h"
#include "platform/common/dos_found_entry.h"
#include "platform/common/dos_path_split.h"
#include "platform/common/text_copy.h"
#include "platform/dos_file.h"
#include "platform/dos_worker.h"
#include "semaphores/scan_decision.h"
#include "semaphores/sem_rules.h"

namespace {

// A file an entry found, kept for the decisions after the directory pass.
// Only a file due earlier than every one before it can ever be scheduled
// (the scheduled exit only moves earlier), so only those are kept, chained
// in the scan's pool of finds, at most FINDS_KEPT an entry (a listing in
// the order of their times could otherwise keep a whole large directory);
// an entry that found more, or that the heap has no room for, is searched
// again on its own, in its turn, to the same decisions.
enum : unsigned { FINDS_KEPT = 64, NO_FIND = ~0u };

struct Found {
    char name[256];
    char host_name[DOS_HOST_NAME_SIZE];
    uint32_t time;
    uint32_t due;
    unsigned next;  // the entry's next find, NO_FIND after its last
};

struct EntryPlan {
    const ExitEntry* entry;
    int ifnot_directory, ifnot_pattern;  // -1: no condition
    int sem_directory, sem_pattern;      // -1: nothing to search (the name does not fit)
    char drive[SEM_DRIVE_SIZE];
    char directory[SEM_DIRECTORY_SIZE];
    bool ifnot_found;
    bool overflow;  // short of room for its finds: searched again on its own
    unsigned kept;
    unsigned first, last;  // its finds in the scan's pool, NO_FIND for none
};

enum PatternRole { ROLE_EXIT, ROLE_IFNOT, ROLE_SEMAPHORE };

struct PatternUse {
    PatternRole role;
    unsigned entry;
    unsigned directory;
    char name[SEM_PATH_SIZE];
};

struct Directory {
    char dos_directory[SEM_PATH_SIZE];
    unsigned patterns;
    unsigned first;       // its patterns' uses: by_directory[first ...]
    DosFoundEntry where;  // as the pass found it; its name part empty
};

// The work space of one scan, sized by the settings: room for every
// directory, pattern and entry they name, taken from the heap at the first
// scan and grown only when the settings hold more (tests change them). The
// room for the FD exit semaphore's one pattern and directory is always
// there. A shortfall of memory leaves the entries it has no room for to
// searches of their own, in their turn: the decisions stay the same, only
// their directories are read again.
template <class T>
struct Room {
    T first[1];  // the room that is always there
    T* at = first;
    unsigned used = 0, size = 1;
    // Room for n in all; false when the heap has none.
    bool reserve(unsigned n) {
        if (n <= size) return true;
        T* more = static_cast<T*>(std::malloc(sizeof(T) * n));
        if (!more) return false;
        std::memcpy(static_cast<void*>(more), static_cast<const void*>(at), sizeof(T) * used);
        if (at != first) std::free(at);
        at = more;
        size = n;
        return true;
    }
    T& operator[](unsigned i) { return at[i]; }
    const T& operator[](unsigned i) const { return at[i]; }
};

// What a plan was made from: the names of the entries that watch a file
// and the exit semaphore's pattern (the semaphore directory and the task
// number). The settings stay the same while the program runs, so the plan
// is made once; a test that changes them gets a new one.
struct PlanSource {
    const ExitEntry* entry;
    char semaphore[sizeof ExitEntry::semaphore];
    char ifnotexist[sizeof ExitEntry::ifnotexist];
};

struct Plan {
    bool made;
    char exit_pattern[SEM_PATH_SIZE];
    Room<PlanSource> source;
    Room<Directory> directory;
    Room<EntryPlan> entry;
    Room<PatternUse> use;         // in the order they were placed
    Room<unsigned> by_directory;  // the uses grouped by directory, each group in that order
    Room<Found> found;            // this scan's finds
    const ExitEntry* rest;        // the first entry without a plan
    bool scanned_here;            // the passes of this plan ran in this process
};

Plan plan;
DosScan scan;
DosFoundEntry entry_found;

// One scan: its time, and where its decisions go.
struct ScanRun {
    uint32_t now;
    ScanDecide decide;
};

// A record of the decision `kind`, every other field empty.
ScanDecision decision(ScanDecisionKind kind, const char* text) {
    ScanDecision d;
    std::memset(&d, 0, sizeof d);
    d.kind = kind;
    text_copy(d.text, sizeof d.text, text);
    return d;
}

void reading(const ScanRun& run, const char* dos_path) {
    ScanDecision d = decision(SCAN_READING, dos_path);
    run.decide(&d);
}

bool passed_by(const ScanRun& run, const ExitEntry* e, const DosFoundEntry* found) {
    ScanDecision d = decision(SCAN_PASSED_BY, "");
    d.entry = e;
    d.found = *found;
    run.decide(&d);
    return d.answer;
}

void schedule(const ScanRun& run, const ExitEntry* e, const char* name, uint32_t time, const DosFoundEntry* found,
              const char* drive, const char* directory) {
    ScanDecision d = decision(SCAN_SCHEDULE, name);
    d.entry = e;
    d.now = run.now;
    d.time = time;
    d.found = *found;
    text_copy(d.drive, sizeof d.drive, drive);
    text_copy(d.directory, sizeof d.directory, directory);
    run.decide(&d);
}

// The directory part of a search path (up to its last separator, or its
// drive), the name part behind it: the split the directory search makes.
const char* split(const char* search, char* directory) {
    const size_t n = dos_path_split(search).name_offset;
    std::memcpy(directory, search, n);
    directory[n] = '\0';
    return search + n;
}

// The pattern's place in the plan: its directory and its number there (the
// room was reserved before).
void place(const char* search, PatternRole role, unsigned entry, int* directory, int* pattern) {
    char dir[SEM_PATH_SIZE];
    const char* name = split(search, dir);
    unsigned d = 0;
    while (d < plan.directory.used && std::strcmp(plan.directory[d].dos_directory, dir) != 0) ++d;
    if (d == plan.directory.used) {
        std::memcpy(plan.directory[d].dos_directory, dir, sizeof dir);
        plan.directory[d].patterns = 0;
        ++plan.directory.used;
    }
    Directory& where = plan.directory[d];
    PatternUse& use = plan.use[plan.use.used++];
    use.role = role;
    use.entry = entry;
    use.directory = d;
    text_copy(use.name, sizeof use.name, name);
    *directory = static_cast<int>(d);
    *pattern = static_cast<int>(where.patterns++);
}

void plan_entry(const ExitEntry* e, unsigned index) {
    EntryPlan& p = plan.entry[index];
    p.entry = e;
    p.ifnot_directory = p.ifnot_pattern = p.sem_directory = p.sem_pattern = -1;
    p.ifnot_found = p.overflow = false;
    p.kept = 0;
    p.first = p.last = NO_FIND;
    p.drive[0] = p.directory[0] = '\0';
    char search[SEM_PATH_SIZE], drive[SEM_DRIVE_SIZE], directory[SEM_DIRECTORY_SIZE];
    // A name that does not fit the work space counts as no file.
    if (e->ifnotexist[0] && sem_path(e->ifnotexist, search, drive, directory) == 0)
        place(search, ROLE_IFNOT, index, &p.ifnot_directory, &p.ifnot_pattern);
    if (sem_path(e->semaphore, search, p.drive, p.directory) == 0)
        place(search, ROLE_SEMAPHORE, index, &p.sem_directory, &p.sem_pattern);
}

// Room for `entries` entries and the patterns and directories they can
// name (two patterns an entry, and the exit semaphore's).
bool reserve(unsigned entries) {
    const unsigned patterns = 2 * entries + 1;
    return plan.entry.reserve(entries) && plan.use.reserve(patterns) && plan.by_directory.reserve(patterns) &&
           plan.directory.reserve(patterns);
}

// Each directory's uses together, in the order they were placed.
void group_by_directory() {
    unsigned at = 0;
    for (unsigned d = 0; d < plan.directory.used; ++d) {
        plan.directory[d].first = at;
        at += plan.directory[d].patterns;
        plan.directory[d].patterns = 0;
    }
    for (unsigned u = 0; u < plan.use.used; ++u) {
        Directory& d = plan.directory[plan.use[u].directory];
        plan.by_directory[d.first + d.patterns++] = u;
    }
    plan.by_directory.used = plan.use.used;
}

// Whether the plan was made from the settings as they are now.
bool plan_holds(const char* exit_pattern) {
    if (!plan.made || std::strcmp(plan.exit_pattern, exit_pattern) != 0) return false;
    unsigned i = 0;
    for (const ExitEntry* e = exit_list; e; e = e->next) {
        if (!e->semaphore[0]) continue;
        if (i == plan.source.used) return false;
        const PlanSource& s = plan.source[i++];
        if (s.entry != e || std::strcmp(s.semaphore, e->semaphore) != 0 ||
            std::strcmp(s.ifnotexist, e->ifnotexist) != 0)
            return false;
    }
    return i == plan.source.used;
}

// Notes what the plan is made from; without the room, the plan is made
// anew at every scan.
void note_source(const char* exit_pattern, unsigned entries) {
    plan.made = false;
    if (!plan.source.reserve(entries)) return;
    plan.source.used = 0;
    for (const ExitEntry* e = exit_list; e; e = e->next) {
        if (!e->semaphore[0]) continue;
        PlanSource& s = plan.source[plan.source.used++];
        s.entry = e;
        std::memcpy(s.semaphore, e->semaphore, sizeof s.semaphore);
        std::memcpy(s.ifnotexist, e->ifnotexist, sizeof s.ifnotexist);
    }
    std::memcpy(plan.exit_pattern, exit_pattern, sizeof plan.exit_pattern);
    plan.made = true;
}

// A new scan on the plan: nothing found yet.
void begin_scan() {
    plan.found.used = 0;
    plan.scanned_here = false;
    for (unsigned i = 0; i < plan.entry.used; ++i) {
        EntryPlan& p = plan.entry[i];
        p.ifnot_found = p.overflow = false;
        p.kept = 0;
        p.first = p.last = NO_FIND;
    }
}

void make_plan() {
    char exit_pattern[SEM_PATH_SIZE];
    if (sem_exit_pattern(exit_pattern) != 0) exit_pattern[0] = '\0';
    if (plan_holds(exit_pattern)) {
        begin_scan();
        return;
    }
    plan.directory.used = plan.entry.used = plan.use.used = plan.found.used = 0;
    plan.rest = nullptr;
    plan.scanned_here = false;
    unsigned entries = 0;
    for (const ExitEntry* e = exit_list; e; e = e->next)
        if (e->semaphore[0]) ++entries;
    // Short of memory, as many entries as there is room for (none: the
    // exit semaphore's room is always there).
    unsigned room = entries;
    while (!reserve(room)) room /= 2;
    int d, i;
    if (exit_pattern[0]) place(exit_pattern, ROLE_EXIT, 0, &d, &i);
    for (const ExitEntry* e = exit_list; e; e = e->next) {
        if (!e->semaphore[0]) continue;
        if (plan.entry.used == room) {
            plan.rest = e;
            break;
        }
        plan_entry(e, plan.entry.used++);
    }
    group_by_directory();
    note_source(exit_pattern, entries);
}

void keep(const ScanRun& run, EntryPlan* p, const DosScanMatch& m) {
    const ExitEntry* e = p->entry;
    if (e->deletesemaphore) {
        dos_scan_entry(&scan, &m, &entry_found);
        if (passed_by(run, e, &entry_found)) return;
    }
    char path[SEM_PATH_SIZE];
    if (sem_exit_path(m.name, p->drive, p->directory, path) != 0) return;
    const uint32_t due = sem_due(e, m.time, run.now);
    if (p->last != NO_FIND && !(due < plan.found[p->last].due)) return;
    if (p->kept == FINDS_KEPT ||
        (plan.found.used == plan.found.size && !plan.found.reserve(plan.found.used < 8 ? 8 : plan.found.used * 2))) {
        p->overflow = true;
        return;
    }
    const unsigned at = plan.found.used++;
    Found& f = plan.found[at];
    std::memcpy(f.name, m.name, sizeof f.name);
    text_copy(f.host_name, sizeof f.host_name, m.host_name);
    f.time = m.time;
    f.due = due;
    f.next = NO_FIND;
    ++p->kept;
    if (p->last == NO_FIND)
        p->first = at;
    else
        plan.found[p->last].next = at;
    p->last = at;
}

// The take of an exit semaphore: its start and its outcome are the
// program's decisions, the deletion between them is made here, where the
// scan runs. Taken, its exit follows and nothing else in between.
void take(const ScanRun& run, const DosScanMatch& m, const DosFoundEntry* found) {
    ScanDecision d = decision(SCAN_TAKE_START, m.name);
    d.found = *found;
    d.time = m.time;
    d.size = m.size;
    d.now = run.now;
    run.decide(&d);
    if (!d.answer) return;
    d.kind = SCAN_TAKE_OUTCOME;
    d.code = dos_delete_found(found) == 0 ? 0 : dos_error_number;
    run.decide(&d);
    if (!d.answer) return;
    dos_scan_close(&scan);
    d.kind = SCAN_EXIT_TAKEN;
    run.decide(&d);
    __builtin_unreachable();  // the exit ended the process
}

void pass(const ScanRun& run, Directory* d) {
    d->where.name[0] = '\0';
    d->where.directory[0] = '\0';
    reading(run, d->dos_directory);
    if (dos_scan_open(d->dos_directory, &scan) != 0) {
        dos_scan_close(&scan);
        return;  // a directory that isn't there holds no file
    }
    // The patterns the scan has no memory for (from the first that finds
    // none on): their entries are searched alone.
    unsigned added = 0;
    while (added < d->patterns && dos_scan_add(&scan, plan.use[plan.by_directory[d->first + added]].name) >= 0) ++added;
    for (unsigned i = added; i < d->patterns; ++i) {
        const PatternUse& use = plan.use[plan.by_directory[d->first + i]];
        if (use.role != ROLE_EXIT) plan.entry[use.entry].overflow = true;
    }
    std::memcpy(&d->where, &scan.directory, sizeof d->where);
    DosScanMatch m;
    while (dos_scan_next(&scan, &m) == 0) {
        for (int i = dos_scan_match_next(&m, -1); i >= 0; i = dos_scan_match_next(&m, i)) {
            const PatternUse& use = plan.use[plan.by_directory[d->first + static_cast<unsigned>(i)]];
            if (use.role == ROLE_EXIT) {
                dos_scan_entry(&scan, &m, &entry_found);
                take(run, m, &entry_found);
            } else if (use.role == ROLE_IFNOT) {
                plan.entry[use.entry].ifnot_found = true;
            } else {
                keep(run, &plan.entry[use.entry], m);
            }
        }
    }
    dos_scan_close(&scan);
}

// The entry watched with searches of its own, as one that the scan's work
// space has no room for: every file it finds goes to the same decision.
void search_entry_alone(const ScanRun& run, const ExitEntry* e) {
    if (!e->semaphore[0]) return;
    if (e->ifnotexist[0]) {
        reading(run, e->ifnotexist);
        if (sem_ifnotexist(e, nullptr) == SEM_IFNOT_PRESENT) return;
    }
    char search[SEM_PATH_SIZE], drive[SEM_DRIVE_SIZE], directory[SEM_DIRECTORY_SIZE];
    if (sem_path(e->semaphore, search, drive, directory) != 0) return;
    reading(run, e->semaphore);
    DosFindData f;
    for (int r = dos_find_first(search, &f); r == 0; r = dos_find_next(&f))
        schedule(run, e, f.name, f.time, &f.found, drive, directory);
}

void decide_entry(const ScanRun& run, const EntryPlan& p) {
    if (p.ifnot_found || p.sem_directory < 0) return;
    if (p.overflow) {
        search_entry_alone(run, p.entry);
        return;
    }
    const Directory& d = plan.directory[p.sem_directory];
    for (unsigned i = p.first; i != NO_FIND; i = plan.found[i].next) {
        const Found& f = plan.found[i];
        std::memcpy(&entry_found, &d.where, sizeof entry_found);
        text_copy(entry_found.name, sizeof entry_found.name, f.host_name);
        schedule(run, p.entry, f.name, f.time, &entry_found, p.drive, p.directory);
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
    for (unsigned d = 0; d < plan.directory.used; ++d)
        if (dos_worker_needed(plan.directory[d].dos_directory)) return true;
    for (const ExitEntry* e = plan.rest; e; e = e->next) {
        if (!e->semaphore[0]) continue;
        if ((e->ifnotexist[0] && name_needs_worker(e->ifnotexist)) || name_needs_worker(e->semaphore)) return true;
    }
    return false;
}

void sem_scan(uint32_t now, ScanDecide decide) {
    make_plan();
    sem_scan_planned(now, decide);
}

void sem_scan_planned(uint32_t now, ScanDecide decide) {
    const ScanRun run{now, decide};
    // The semaphore directory holds the exit semaphore and comes first: an
    // exit semaphore found there ends the process before any decision.
    plan.scanned_here = true;
    for (unsigned d = 0; d < plan.directory.used; ++d) pass(run, &plan.directory[d]);
    for (unsigned i = 0; i < plan.entry.used; ++i) decide_entry(run, plan.entry[i]);
    for (const ExitEntry* e = plan.rest; e; e = e->next) search_entry_alone(run, e);
}

unsigned sem_scan_directories() { return plan.directory.used; }

const char* sem_scan_directory(unsigned i) { return plan.directory[i].dos_directory; }

const char* sem_scan_directory_found(unsigned i) {
    return plan.scanned_here ? plan.directory[i].where.directory : nullptr;
}
