#include "semaphores/sem_notify.h"

#include "platform/common/dos_case.h"
#include "platform/common/dos_error.h"
#include "platform/common/dos_found_entry.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "platform/dos_notify.h"
#include "platform/dos_worker.h"
#include "semaphores/sem_scan.h"

namespace {

bool on = false;
bool started = false;
// Every directory of the plan has its watch (or can't have one: on a
// network disk); false until the first scan, and again when a watch ended
// or a directory was missing.
bool all_watched = false;

}  // namespace

void sem_notify_init() {
    const char* setting = dos_getenv("TARVIK_NOTIFY");
    on = setting && dos_stricmp(setting, "on") == 0;
    if (on && !started) started = dos_notify_start() == 0;
}

bool sem_notify_on() { return on; }

namespace {

// `host`: where the scan found the directory; null when it did not say.
int watch(const char* dos_directory, const char* host) {
    if (!started) return SEM_NOTIFY_UNAVAILABLE;
    if (dos_worker_needed(dos_directory)) return SEM_NOTIFY_REMOTE;
    char found[DOS_HOST_PATH_SIZE];
    if (!host) {
        if (dos_host_path(dos_directory[0] ? dos_directory : ".", found, sizeof found) != 0) return SEM_NOTIFY_MISSING;
        host = found;
    }
    if (!host[0]) return SEM_NOTIFY_MISSING;
    return dos_notify_watch(host) == 0 ? SEM_NOTIFY_WATCHED : SEM_NOTIFY_FAILED;
}

}  // namespace

int sem_notify_watch_directory(const char* dos_directory) { return watch(dos_directory, nullptr); }

void sem_notify_after_scan() {
    if (!started) return;
    if (dos_notify_lost()) all_watched = false;
    if (all_watched) return;
    all_watched = true;
    for (unsigned d = 0; d < sem_scan_directories(); ++d) {
        // Where this scan found it (a missing one costs no look-up here).
        const int state = watch(sem_scan_directory(d), sem_scan_directory_found(d));
        if (state == SEM_NOTIFY_MISSING || state == SEM_NOTIFY_FAILED) all_watched = false;
    }
}

bool sem_notify_noticed() { return started && dos_notify_take(); }

void sem_notify_reset() { on = started = all_watched = false; }
