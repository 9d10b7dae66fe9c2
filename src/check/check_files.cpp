// The FD files of tarvik --check: the system file and the event file, found
// by the start-up's own searches, and the schedule the waiting program would
// follow from the event file.
#include "check/check_files.h"

#include <cstdio>
#include <cstring>

#include "check/check_report.h"
#include "console/errors.h"
#include "console/exit_codes.h"
#include "events/load_events.h"
#include "events/next_choice.h"
#include "events/record_walk.h"
#include "fdsys/fd_setup.h"
#include "platform/common/dos_error.h"
#include "platform/dos_disk.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "semaphores/wait_handles.h"

namespace {

constexpr uint32_t WEEK = 7 * 86400;

const char* outcome(int error) { return error == 0 ? "opened" : err_text(error); }

void say_place(const FdSetupPlace& p) {
    if (p.through_fd)
        say_item("looked for", "%s: %s", named(p.path), outcome(p.error));
    else
        say_item("looked for", "%s in the current directory %s: %s", p.path, on_host(p.path), outcome(p.error));
}

void say_directory(const char* label, const char* dir) {
    if (dir[0])
        say_item(label, "%s", named(dir));
    else
        say_item(label, "empty: the current directory %s", on_host(""));
}

struct Census {
    int32_t records;
    int32_t exits;
    int32_t offsets;
    CheckWarnings* warnings;
};

void count_record(const uint8_t* r, int32_t number, int32_t, void* context) {
    Census* c = static_cast<Census*>(context);
    ++c->records;
    if (event_kind(r) == FD_EVENT_EXIT) ++c->exits;
    if (event_kind(r) == FD_EVENT_OFFSET) ++c->offsets;
    warn_record(c->warnings, number, r);
}

}  // namespace

int check_system_file(bool* enhanced_keyboard) {
    say_section("FD system file");
    const char* fd = dos_getenv("FD");
    FdSetupSearch search;
    FdSetup* setup = fd_setup_find(&search);
    switch (search.fd_use) {
    case FD_SETUP_FD_UNSET: say_item("FD", "not set: %s is read from the current directory", FD_SETUP_NAME); break;
    case FD_SETUP_FD_EMPTY: say_item("FD", "empty: %s is read from the current directory", FD_SETUP_NAME); break;
    case FD_SETUP_FD_TOO_LONG:
        say_item("FD", "%s: too long for a path to %s (%d characters), the current directory is used",
                 shown(fd ? fd : ""), FD_SETUP_NAME, FD_SETUP_PATH_SIZE - 1);
        break;
    default: say_item("FD", "%s", shown(fd ? fd : "")); break;
    }
    for (int i = 0; i < search.places; ++i) say_place(search.place[i]);
    if (!setup) {
        char reason[256];
        fd_setup_failure_text(&search, reason, sizeof reason);
        return failed(reason, EXIT_STARTUP_FAILED);
    }
    const bool enhanced = fd_take_settings(setup);
    fd_ctl_free(setup);
    *enhanced_keyboard = enhanced;
    say_item("checks", "fingerprint, revision and checksums are right");
    say_directory("system dir", system_dir);
    say_directory("semaphore dir", semaphore_dir);
    say_item("keyboard", enhanced ? "enhanced (an option of the system file)" : "standard");
    return EXIT_DONE;
}

int check_event_file(uint32_t now, CheckWarnings* warnings, CheckSchedule* next) {
    say_section("Event file");
    EventFileSearch search;
    const int h = event_file_open(&search);
    for (int i = 0; i < search.tried; ++i) {
        const bool too_long = search.failure == EVENT_FILE_NAME_TOO_LONG && i == search.tried - 1;
        if (too_long)
            say_item("looked for", "%s: longer than %d characters", shown(search.name[i]),
                     static_cast<int>(sizeof event_file - 1));
        else
            say_item("looked for", "%s: %s", named(search.name[i]), outcome(search.error[i]));
    }
    if (h < 0) {
        // Room for the longest name and its reason: a report is never cut.
        char reason[sizeof search.name[0] + 64];
        event_file_failure_text(&search, reason, sizeof reason);
        return failed(reason, EXIT_STARTUP_FAILED);
    }
    if (search.tried == 1)
        say_item("used", "%s, the task's own event file", shown(event_file));
    else
        say_item("used", "%s, the fallback: the task's own event file is missing", shown(event_file));

    // A file system without locks lets the program run, and tasks that
    // share the file there run an event more than once: found by trying a
    // record lock as the firing takes it.
    if (dos_lock(h, 0, FD_EVENT_SIZE) == 0)
        dos_unlock(h, 0, FD_EVENT_SIZE);
    else if (dos_error_number == DOS_ERRNO_NO_LOCKS)
        warn(warnings, CW_EVENT_NO_LOCKS, 0, 0, "");
    // Locks that other machines' tasks may not see, told from the mount.
    DosDisk disk;
    dos_disk_of(event_file, &disk);
    warn_disk(warnings, &disk);
    // The mark opens the file for writing; asked of the host's access check
    // rather than by an open, which another task's mark could meet.
    const bool markable = dos_may_write(event_file) != 0;
    if (!markable) warn(warnings, CW_EVENT_NOT_WRITABLE, 0, 0, event_file);

    Census census{0, 0, 0, warnings};
    // A read error is the waiting program's too: its start-up fails.
    if (!walk_records(h, count_record, &census)) {
        char reason[256];
        err_file_text(event_file, dos_error_number, reason, sizeof reason);
        dos_close(h);
        return failed(reason, EXIT_STARTUP_FAILED);
    }
    say_item("records", "%ld (exit events %ld, time offsets %ld, others %ld)", static_cast<long>(census.records),
             static_cast<long>(census.exits), static_cast<long>(census.offsets),
             static_cast<long>(census.records - census.exits - census.offsets));

    static ScheduledRun runs[SCHEDULE_MAX];
    bool more = false;
    const int n = event_schedule(h, now, now + WEEK, runs, SCHEDULE_MAX, &more);
    // The first run is the start-up's choice; one beyond the week is had alone.
    ScheduledRun first = runs[0];
    const bool chosen = n > 0 || event_schedule(h, now, NOTHING_DUE, &first, 1, nullptr) == 1;
    if (!chosen) {
        say_item("next event", "none: no exit event names a day (shown as event -1, errorlevel %d)",
                 ERRORLEVEL_NOTHING_SCHEDULED);
    } else {
        *next = CheckSchedule{first.due, first.event, first.errorlevel, markable};
        say_item("next event", "record %ld, errorlevel %d, at %s%s", static_cast<long>(first.event), first.errorlevel,
                 when(first.due), first.due <= now ? ", due now" : "");
    }
    say_item("next 7 days", "%d occurrence%s%s, as the waiting program would run them (each then marked as fired)", n,
             n == 1 ? "" : "s", more ? " shown, and more" : "");
    for (int i = 0; i < n; ++i) {
        const ScheduledRun& r = runs[i];
        char late[64] = "";
        if (r.fired != r.due) std::snprintf(late, sizeof late, "  (due at %s: fires at once)", when(r.due));
        say("    %s  record %ld  errorlevel %3d%s", when(r.fired), static_cast<long>(r.event), r.errorlevel, late);
    }
    dos_close(h);

    // As at the end of the start-up: descriptors held back for the opens at
    // the event, and room for the watch.
    char short_of[256];
    if (keep_wait_handles(short_of, sizeof short_of) != 0) return failed(short_of, EXIT_STARTUP_FAILED);
    return EXIT_DONE;
}
