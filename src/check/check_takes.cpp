/*
 * Collects the directories where semaphores are looked for, then reports on each one its rights
 * and the leftovers found there. The list is built from semaphore_dir and exit_list, so both must
 * be filled in before check_takes is called. Rights are asked only where some entry takes its
 * semaphores, but leftovers are looked for in every listed directory. What needs attention also
 * goes to the caller's warnings, under the line of the first entry that named the directory.
 */
#include "check/check_takes.h"

#include <cstdio>
#include <cstring>

#include "check/check_report.h"
#include "fdsys/fd_setup.h"
#include "platform/common/dos_leftovers.h"
#include "platform/dos_taken.h"
#include "semaphores/exit_watch.h"
#include "semaphores/found_semaphore.h"
#include "settings/settings.h"

namespace {

enum { DIRECTORIES_MAX = 40, LEFTOVERS_SHOWN = 8 };

struct Watched {
    char directory[SEM_PATH_SIZE];
    int line;    // the first entry that scans it; 0 for the FD exit semaphores
    bool takes;  // a found semaphore is deleted there: the FD exit ones, /deletesemaphore
};

struct WatchedList {
    int count;
    Watched d[DIRECTORIES_MAX];
};

void add(WatchedList* list, const char* directory, int line, bool takes) {
    for (int i = 0; i < list->count; ++i) {
        if (std::strcmp(list->d[i].directory, directory) != 0) continue;
        list->d[i].takes = list->d[i].takes || takes;
        return;
    }
    if (list->count == DIRECTORIES_MAX) return;
    Watched& w = list->d[list->count++];
    std::snprintf(w.directory, sizeof w.directory, "%s", directory);
    w.line = line;
    w.takes = takes;
}

// The directories in the order the scan reads them: the semaphore
// directory first, then each entry's.
void watched(WatchedList* list) {
    list->count = 0;
    char pattern[SEM_PATH_SIZE], lacking[64];
    if (sem_exit_watch(pattern, lacking, sizeof lacking) == EXIT_WATCHED) add(list, semaphore_dir, 0, true);
    for (const ExitEntry* e = exit_list; e; e = e->next) {
        char search[SEM_PATH_SIZE], drive[SEM_DRIVE_SIZE], directory[SEM_DIRECTORY_SIZE];
        // Entries for keys alone, and those whose semaphore path can't be split, name no directory
        // to report.
        if (!e->semaphore[0] || sem_path(e->semaphore, search, drive, directory) != 0) continue;
        char dir[SEM_PATH_SIZE];
        sem_search_directory(drive, directory, dir, sizeof dir);
        if (directory_exists(dir)) add(list, dir, static_cast<int>(e->line), e->deletesemaphore != 0);
    }
}

const char* rights_text(int rights) {
    switch (rights) {
    case DOS_TAKE_ONE_TAKER: return "renames and deletions allowed: one taker per semaphore";
    case DOS_TAKE_DELETE_ONLY:
        return "renames refused, deletions allowed: found semaphores are deleted as found, one taker per semaphore "
               "is not guaranteed";
    case DOS_TAKE_NEITHER: return "may not be written by this user: found semaphores can't be taken";
    default: return "can't be told";
    }
}

void say_leftover(const DosLeftover& o, uint32_t now, const char* dir, CheckWarnings* warnings, int line) {
    char age[48] = "of an unknown age";
    // A time of 0 means that the age is not known. A time later than `now` counts as age 0, as the
    // unsigned difference would otherwise wrap to a huge age.
    if (o.time) {
        char span[32];
        age_text(now >= o.time ? static_cast<int64_t>(now - o.time) : 0, span, sizeof span);
        std::snprintf(age, sizeof age, "%s old", span);
    }
    char text[512];  // the warning keeps what fits its field
    switch (o.state) {
    case DOS_LEFTOVER_GIVEN_BACK:
        say_item("leftover", "%s, %s, of process %lu of this machine, which has ended: the first scan gives it back",
                 shown(o.taken.original), age, static_cast<unsigned long>(o.taken.taker.process));
        break;
    case DOS_LEFTOVER_TAKING:
        say_item("leftover", "%s, %s, of process %lu of this machine, which runs: it is being taken",
                 shown(o.taken.original), age, static_cast<unsigned long>(o.taken.taker.process));
        break;
    case DOS_LEFTOVER_ELSEWHERE:
        say_item("leftover", "%s, %s, of another machine (%c%08lx): left alone, only that machine gives it back",
                 shown(o.taken.original), age, o.taken.taker.kind, static_cast<unsigned long>(o.taken.taker.machine));
        std::snprintf(text, sizeof text, "semaphore dir %s holds %s", dir, shown(o.taken.original));
        warn(warnings, CW_LEFTOVER_ELSEWHERE, line, now >= o.time && o.time ? now - o.time : -1, text);
        break;
    default:
        say_item("leftover", "%s, %s: names no file, nothing gives it back", shown(o.name), age);
        std::snprintf(text, sizeof text, "semaphore dir %s holds %s", dir, shown(o.name));
        warn(warnings, CW_LEFTOVER_NO_NAME, line, 0, text);
        break;
    }
}

}  // namespace

// Each unit is cut, not rounded, and from an hour on the next smaller unit is added. 3599 s gives
// "59 min"; 100000 s gives "1 d 3 h", since 13600 s remain after the day and hold 3 whole hours.
void age_text(int64_t seconds, char* out, unsigned size) {
    if (seconds < 60)
        std::snprintf(out, size, "%lld s", static_cast<long long>(seconds));
    else if (seconds < 3600)
        std::snprintf(out, size, "%lld min", static_cast<long long>(seconds / 60));
    else if (seconds < 86400)
        std::snprintf(out, size, "%lld h %lld min", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds % 3600 / 60));
    else
        std::snprintf(out, size, "%lld d %lld h", static_cast<long long>(seconds / 86400),
                      static_cast<long long>(seconds % 86400 / 3600));
}

void check_takes(uint32_t now, CheckWarnings* warnings) {
    say_section("Takes");
    static WatchedList list;
    watched(&list);
    if (list.count == 0) say("  none: no directory is scanned");
    for (int i = 0; i < list.count; ++i) {
        const Watched& w = list.d[i];
        say_item("directory", "%s", named(w.directory));
        // Where semaphores are only watched, nothing is renamed or deleted, so missing rights
        // there are no reason for a warning.
        if (w.takes) {
            const int rights = dos_take_rights(w.directory);
            say_item("rights", "%s", rights_text(rights));
            // Rights that can't be told are reported in the item above but give no warning.
            if (rights == DOS_TAKE_DELETE_ONLY || rights == DOS_TAKE_NEITHER)
                warn(warnings, rights == DOS_TAKE_DELETE_ONLY ? CW_TAKE_DELETE_ONLY : CW_TAKE_NEITHER, w.line, 0,
                     named(w.directory));
        }
        static DosLeftover leftovers[LEFTOVERS_SHOWN];
        // The count returned may be larger than the array, so the loop is bounded by both, and the
        // rest is told as a number: 11 found gives 8 lines and "and 3 more".
        const int found = dos_leftovers(w.directory, leftovers, LEFTOVERS_SHOWN);
        for (int k = 0; k < found && k < LEFTOVERS_SHOWN; ++k)
            say_leftover(leftovers[k], now, named(w.directory), warnings, w.line);
        if (found > LEFTOVERS_SHOWN) say("      and %d more leftovers", found - LEFTOVERS_SHOWN);
        if (found <= 0) say_item("leftovers", "none");
    }
}
