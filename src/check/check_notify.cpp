/*
 * Tells whether the directory watch is on and, if it is, tries a watch on each directory in the
 * scan's plan and reports the outcome. The watch must be set up before its state is asked, and the
 * plan built before its directories are counted. Without the watch the report ends after one item,
 * and no directory is listed.
 */
#include "check/check_notify.h"

#include "check/check_report.h"
#include "console/errors.h"
#include "platform/common/dos_error.h"
#include "platform/dos_env.h"
#include "semaphores/sem_notify.h"
#include "semaphores/sem_scan.h"

void check_notify() {
    say_section("Notification");
    sem_notify_init();
    const char* setting = dos_getenv("TARVIK_NOTIFY");
    if (!sem_notify_on()) {
        if (setting)
            say_item("TARVIK_NOTIFY", "%s: off, the directories are scanned every 10 seconds", shown(setting));
        else
            say_item("TARVIK_NOTIFY", "not set: off, the directories are scanned every 10 seconds");
        return;
    }
    say_item("TARVIK_NOTIFY",
             "on: a change in a watched directory brings the scan at once, and the 10-second scan "
             "stays");
    sem_scan_needs_worker();  // the plan: the directories in the order the scan reads them
    for (unsigned d = 0; d < sem_scan_directories(); ++d) {
        const char* dir = sem_scan_directory(d);
        say_item("directory", "%s", dir[0] ? named(dir) : ". (the current directory)");
        const char* label = "    notices";
        // The watch is really attempted here, so the answer is the host's own. The two branches
        // that print an error text read dos_error_number straight after this call, before another
        // call can change it.
        switch (sem_notify_watch_directory(dir)) {
        case SEM_NOTIFY_WATCHED: say_item(label, "watched: notices come"); break;
        case SEM_NOTIFY_REMOTE:
            say_item(label,
                     "not watched: a network or FUSE file system, which does not report what other "
                     "machines change; scanned every 10 seconds");
            break;
        case SEM_NOTIFY_MISSING: say_item(label, "not watched: not there; watched from the scan that finds it"); break;
        case SEM_NOTIFY_FAILED:
            say_item(label, "not watched: %s; scanned every 10 seconds", err_text(dos_error_number));
            break;
        default:
            say_item(label, "not watched: no notices on this host (%s); scanned every 10 seconds",
                     err_text(dos_error_number));
            break;
        }
    }
}
