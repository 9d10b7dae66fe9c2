// The exit entries of tarvik --check as read, the files that their
// semaphores and the FD exit semaphores match now, and what the first pass
// of the waiting program would do with them. Only searched: nothing deleted.
#include "check/check_exits.h"

#include <cstdio>
#include <cstring>

#include "check/check_report.h"
#include "console/exit_codes.h"
#include "events/load_events.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "platform/common/dos_find.h"
#include "semaphores/exit_watch.h"
#include "semaphores/found_semaphore.h"
#include "settings/key_entry.h"
#include "settings/settings.h"

namespace {

// Limits the lines printed for one search, not the search: later matches are still counted, and
// can still set the first pass.
enum { MATCHES_SHOWN = 8 };

// The exit the first pass would take or schedule, so far.
struct FirstPass {
    // Starts as the event's due time and only ever moves earlier.
    uint32_t due;
    int errorlevel;
    char what[320];
};

// Words a directory for the report, an empty one as the current directory. Two static buffers are
// used in turn, so a result holds through one more call and is overwritten by the second.
const char* in_directory(const char* dir) {
    static char out[2][512];
    static int next = 0;
    char* o = out[next];
    next = (next + 1) % 2;
    if (dir[0])
        std::snprintf(o, sizeof out[0], "%s", named(dir));
    else
        std::snprintf(o, sizeof out[0], "the current directory %s", on_host(""));
    return o;
}

void say_key(int entry, const ExitEntry* e) {
    char description[96] = "";
    if (e->description[0]) std::snprintf(description, sizeof description, ", \"%s\"", shown(e->description));
    char label[32];
    std::snprintf(label, sizeof label, "line %d", entry);
    say_item(label, "key %s, word %04xh, errorlevel %d%s", e->key[0] ? shown(e->key) : "(no name)", e->scancode,
             e->errorlevel, description);
}

// What holds the entry back: its ifnotexist file, found now.
bool held_back(int entry, const ExitEntry* e, CheckWarnings* warnings) {
    char dir[SEM_PATH_SIZE];
    // Fills dir with the directory searched, which is read below only for the outcomes where a
    // search was possible.
    const SemIfNotExist condition = sem_ifnotexist(e, dir);
    if (condition == SEM_IFNOT_NONE) return false;
    if (condition == SEM_IFNOT_UNSEARCHABLE) {
        say("      unless %s exists: a name never searched, so never found", shown(e->ifnotexist));
        return false;
    }
    const bool exists = condition == SEM_IFNOT_PRESENT;
    say("      unless %s exists, searched in %s: %s", shown(e->ifnotexist), in_directory(dir),
        exists ? "it does now, so the entry is held" : "it doesn't now");
    // A missing directory adds a warning but doesn't change the answer: the entry is held only if
    // the file was found.
    if (!directory_exists(dir)) {
        char text[512];
        std::snprintf(text, sizeof text, "%s", named(dir));
        warn(warnings, CW_IFNOTEXIST_DIR_MISSING, entry, 0, text);
    }
    return exists;
}

// Reports one entry's semaphore and its matches, and lowers first when a match would exit sooner
// than what it holds. A name that can't be searched returns early and leaves first alone.
void say_semaphore(int entry, const ExitEntry* e, uint32_t now, FirstPass* first, CheckWarnings* warnings) {
    char label[32];
    std::snprintf(label, sizeof label, "line %d", entry);
    char search[SEM_PATH_SIZE], drive[SEM_DRIVE_SIZE], directory[SEM_DIRECTORY_SIZE];
    if (sem_path(e->semaphore, search, drive, directory) != 0) {
        say_item(label, "semaphore %s: never searched", shown(e->semaphore));
        warn(warnings, CW_SEMAPHORE_UNSEARCHABLE, entry, 0, e->semaphore);
        return;
    }
    char dir[SEM_PATH_SIZE];
    sem_search_directory(drive, directory, dir, sizeof dir);
    char level[48];
    // An errorlevel of 0 in the entry means that the found file's extension gives the code, so it
    // can differ from match to match.
    if (e->errorlevel != 0)
        std::snprintf(level, sizeof level, "errorlevel %d", e->errorlevel);
    else
        std::snprintf(level, sizeof level, "errorlevel from the file's extension");
    char timing[96];
    // A nonzero sincetime is the one reported, even if waittime is set too.
    if (e->sincetime != 0)
        std::snprintf(timing, sizeof timing, "since %ld s after the file's time", static_cast<long>(e->sincetime));
    else
        std::snprintf(timing, sizeof timing, "wait %ld s after the scan that finds it", static_cast<long>(e->waittime));
    say_item(label, "semaphore %s, searched in %s", shown(e->semaphore), in_directory(dir));
    say("      %s, %s, %s", level, timing, e->deletesemaphore ? "deleted at the exit" : "not deleted");
    if (!directory_exists(dir)) {
        char text[512];
        std::snprintf(text, sizeof text, "%s", named(dir));
        warn(warnings, CW_SEMAPHORE_DIR_MISSING, entry, 0, text);
    }
    // Asked once before the search. A held entry still lists its matches, but none of them may set
    // the first pass.
    const bool held = held_back(entry, e, warnings);

    int found = 0;
    DosFindData f;
    for (int r = dos_find_first(search, &f); r == 0; r = dos_find_next(&f)) {
        // A name whose full path doesn't fit counts as no file, as in the watch.
        char path[SEM_PATH_SIZE];
        if (sem_exit_path(f.name, drive, directory, path) != 0) continue;
        ++found;
        // As the watch schedules it.
        const uint32_t due = sem_due(e, f.time, now);
        const int errorlevel = sem_errorlevel(e, f.name);
        if (found <= MATCHES_SHOWN)
            say("      matches now: %s of %s: exit at %s, exit code %d", shown(f.name), when(f.time, true),
                when(due, true), errorlevel);
        // Strictly earlier, so on a tie the event or the earlier match stays. With an event due at
        // 1000 and matches due at 950, 900 and 900, first goes to 950, then to the first of the
        // two at 900.
        if (!held && due < first->due) {
            first->due = due;
            first->errorlevel = errorlevel;
            std::snprintf(first->what, sizeof first->what, "%s of line %d schedules the exit for %s", shown(f.name),
                          entry, when(due, true));
        }
    }
    // With 11 matches, 8 are listed and this says 3 more.
    if (found > MATCHES_SHOWN) say("      and %d more files", found - MATCHES_SHOWN);
    if (found == 0) say("      matches now: no file");
}

// The FD exit semaphores: the first one found is taken at the first scan.
// A directory they can't be seen in is a warning: the start-up succeeds
// without watching them.
bool exit_semaphores(char* first_name, unsigned size, int* errorlevel, CheckWarnings* warnings) {
    // Returns true only if a file was found, and only then are first_name and errorlevel written;
    // the caller must not use them otherwise.
    char pattern[SEM_PATH_SIZE], lacking[64];
    const int watch = sem_exit_watch(pattern, lacking, sizeof lacking);
    char dir[SEM_PATH_SIZE];
    std::snprintf(dir, sizeof dir, "%s", semaphore_dir);
    char name[32];
    sem_exit_name(name, sizeof name);
    // Made before the outcome is looked at, as each of the reports below names it.
    if (watch == EXIT_WATCH_TOO_LONG) {
        say_item("FD exit", "%s is too long behind the semaphore directory: never searched", name);
        warn(warnings, CW_FDXIT_DIR_TOO_LONG, 0, task_number(), dir);
        return false;
    }
    say_item("FD exit", "%s searched in %s", name, in_directory(dir));
    if (watch != EXIT_WATCHED) {
        warn(warnings, watch == EXIT_WATCH_NO_DRIVE ? CW_FDXIT_NO_DRIVE : CW_FDXIT_DIR_MISSING, 0, 0, named(dir));
        say("      matches now: no file");
        return false;
    }
    int found = 0;
    DosFindData f;
    for (int r = dos_find_first(pattern, &f); r == 0; r = dos_find_next(&f)) {
        char path[SEM_PATH_SIZE];
        if (sem_exit_found_path(f.name, path) != 0) continue;  // as in the watch: no file
        const int level = sem_exit_errorlevel(f.name);
        // The first usable name in search order is the one taken, whatever its code or the file's
        // time.
        if (found == 0) {
            std::snprintf(first_name, size, "%s", f.name);
            *errorlevel = level & 0xFF;
        }
        // found is raised after this test, not before it as in say_semaphore, hence < here and <=
        // there; both list 8.
        if (found < MATCHES_SHOWN) say("      matches now: %s: exit code %d", shown(f.name), level & 0xFF);
        ++found;
    }
    if (found > MATCHES_SHOWN) say("      and %d more files", found - MATCHES_SHOWN);
    if (found == 0) say("      matches now: no file");
    return found > 0;
}

}  // namespace

// Prints the entries and writes into first_pass the one sentence that tarvik_check shows in its
// result. It reads exit_list and semaphore_dir, so the settings and the system file must have been
// read before.
void check_exit_entries(uint32_t now, const CheckSchedule* next, CheckWarnings* warnings, char* first_pass,
                        unsigned size) {
    say_section("Exit entries");
    // The event is the starting candidate, and each entry's semaphore may replace it with an
    // earlier exit.
    FirstPass first{next->due, next->errorlevel, ""};
    if (next->event >= 0)
        std::snprintf(first.what, sizeof first.what, "it waits for the next event, record %ld at %s",
                      static_cast<long>(next->event), when(next->due));
    else
        std::snprintf(first.what, sizeof first.what, "it waits: no event is scheduled");
    if (!exit_list) say("  none");
    for (const ExitEntry* e = exit_list; e; e = e->next) {
        // The entry's line in the settings file, used as its label and as the place in its
        // warnings.
        const int entry = static_cast<int>(e->line);
        // An entry may have both a key and a semaphore, and then gets a report for each.
        if (entry_has_key(e)) say_key(entry, e);
        if (e->semaphore[0]) say_semaphore(entry, e, now, &first, warnings);
        if (!entry_has_key(e) && !e->semaphore[0]) {
            char label[32];
            std::snprintf(label, sizeof label, "line %d", entry);
            say_item(label, "neither a key nor a semaphore");
        }
    }
    char taken[256] = "";
    int taken_level = 0;
    // Kept apart from first, because a found exit semaphore isn't ranked by time: it gives way to
    // an event already due, but comes before any configured semaphore, even one due at once.
    const bool exit_semaphore = exit_semaphores(taken, sizeof taken, &taken_level, warnings);

    // The order of a pass: the due event, then the exit semaphores, then the
    // configured semaphores, whose earliest exit wins over a later event.
    if (next->event >= 0 && next->due <= now && !next->markable)
        std::snprintf(first_pass, size,
                      "record %ld is due: it fires at once, its mark can't be made (the event file may not be "
                      "written): exit code %d",
                      static_cast<long>(next->event), EXIT_STARTUP_FAILED);
    else if (next->event >= 0 && next->due <= now)
        std::snprintf(first_pass, size, "record %ld is due: it fires at once, exit code %d",
                      static_cast<long>(next->event), next->errorlevel);
    else if (exit_semaphore)
        std::snprintf(first_pass, size, "the first scan takes %s: exit code %d", shown(taken), taken_level);
    else if (first.due <= now)
        std::snprintf(first_pass, size, "%s, at once: exit code %d", first.what, first.errorlevel);
    else
        std::snprintf(first_pass, size, "%s", first.what);
}
