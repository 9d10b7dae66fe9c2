/*
 * Runs the start-up steps in order (settings, system file, event file) and prints a report as it
 * goes, ending the process with the code those steps gave. The first step that fails stops the
 * later ones; the exit entries, takes and notify checks run only when all three succeed. Warnings
 * are gathered in one list along the way, then sorted and printed after the checks, ahead of the
 * result. The chosen event passes from the event step to the exit entries, which turn it into the
 * sentence on the first pass.
 */
#include "check/check.h"

#include "check/check_exits.h"
#include "check/check_files.h"
#include "check/check_notify.h"
#include "check/check_report.h"
#include "check/check_settings.h"
#include "check/check_takes.h"
#include "check/warning_text.h"
#include "console/console.h"
#include "console/exit_codes.h"
#include "events/pending_exit.h"
#include "fdsys/task_number.h"
#include "platform/common/handle_reservation.h"
#include "platform/dos_env.h"
#include "platform/dos_process.h"
#include "platform/dos_time.h"

namespace {

// The environment's first, then the exit entries' and the records', each
// in order.
int warning_order(const CheckWarning& w) {
    // A range test, so it relies on the event codes lying together between these two; an event
    // code outside them would sort among the exit entries.
    const bool events = w.code >= CW_EVENT_NO_DAY && w.code <= CW_EVENT_LEASE_LOCKS;
    const bool environment = w.code == CW_VIDEO_UNKNOWN || w.code == CW_TASK_WRAPPED || warning_unwatched(&w);
    const int group = environment ? 0 : events ? 2 : 1;
    return group << 24 | (w.where & 0xFFFFFF);
}

void report_warnings(CheckWarnings* warnings) {
    say_section("Warnings");
    if (warnings->count == 0) say("  none");
    CheckWarning* w = warnings->w;
    // An insertion sort in place. The strict comparison never swaps equals, so warnings with the
    // same order value stay as they were added.
    for (int i = 1; i < warnings->count; ++i) {
        for (int j = i; j > 0 && warning_order(w[j - 1]) > warning_order(w[j]); --j) {
            const CheckWarning t = w[j];
            w[j] = w[j - 1];
            w[j - 1] = t;
        }
    }
    for (int i = 0; i < warnings->count; ++i) {
        char text[512];
        warning_text(&w[i], text, sizeof text);
        say("  %s", text);
    }
    if (warnings->dropped) say("  and %d more", warnings->dropped);
}

// Takes the step that tarvik_check had reached, 0 to 2; a new step needs its name here at the same
// index.
const char* step_name(int step) {
    static const char* const names[] = {"the settings file", "the FD system file", "the event file"};
    return names[step];
}

}  // namespace

void tarvik_check(const char* program_path) {
    static CheckWarnings warnings;
    warnings.count = warnings.dropped = 0;
    // Read once, so that the event's choice and the exit times are all judged against the same
    // moment.
    const uint32_t now = dos_time_now();
    const int task = task_number();
    say("tarvik --check: the start-up of task %d as the waiting program runs it, at %s;", task, when(now, true));
    say("nothing is waited for, written or deleted.");
    const char* task_value = dos_getenv("TASK");
    const char* video = dos_getenv("VIDEO");
    say_section("Environment");
    if (task_value)
        say_item("TASK", "%s", shown(task_value));
    else
        say_item("TASK", "not set: task %d", task);
    if (video)
        say_item("VIDEO", "%s", shown(video));
    else
        say_item("VIDEO", "not set: %s, the terminal", con_channel_name(CON_VIDEO_DEFAULT));
    warn_video(&warnings, video);
    warn_blanks(&warnings, "FD", dos_getenv("FD"));
    warn_blanks(&warnings, "TASK", task_value);
    warn_task(&warnings, task_value, task);
    warn_blanks(&warnings, "VIDEO", video);

    // As at the start of the waiting program: the handles below 14 taken,
    // so that every file of the check gets the handle it would get there.
    reserve_handles(program_path);
    // Stands for no scheduled event until check_event_file fills it in.
    CheckSchedule next{NOTHING_DUE, -1, ERRORLEVEL_NOTHING_SCHEDULED, true};
    int code = EXIT_DONE;
    int step = 0;
    if ((code = check_settings(program_path, &warnings)) == EXIT_DONE) {
        // Raised before the next check begins, so a failure leaves step at the one that failed: a
        // bad system file leaves 1.
        step = 1;
        bool enhanced = false;
        if ((code = check_system_file(&enhanced)) == EXIT_DONE) {
            // Needs both the entries just read and the keyboard option from the system file, so it
            // can't run earlier.
            warn_keys(&warnings, exit_list, enhanced);
            step = 2;
            code = check_event_file(now, &warnings, &next);
        }
    }
    // Filled only when code is EXIT_DONE, and the result prints it only then.
    char first_pass[512] = "";
    if (code == EXIT_DONE) {
        check_exit_entries(now, &next, &warnings, first_pass, sizeof first_pass);
        check_takes(now, &warnings);
        check_notify();
    }
    report_warnings(&warnings);
    say_section("Result");
    bool unwatched = false;
    for (int i = 0; i < warnings.count; ++i) unwatched = unwatched || warning_unwatched(&warnings.w[i]);
    if (code == EXIT_DONE && unwatched) {
        say_item("start-up", "succeeds, FD exit semaphores are not watched (exit code 0)");
        say_item("first pass", "%s", first_pass);
    } else if (code == EXIT_DONE) {
        say_item("start-up", "succeeds (exit code 0)");
        say_item("first pass", "%s", first_pass);
    } else
        say_item("start-up", "fails at %s, as reported above: the waiting program ends with exit code %d",
                 step_name(step), code);
    dos_exit(code);
}
