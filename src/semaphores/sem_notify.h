// TARVIK_NOTIFY=on: the semaphore scan's directories watched for changes
// (platform/dos_notify.h), so that a semaphore is seen when it arrives, not
// at the next 10-second scan. A notice is only a hint: it makes the next
// pass scan at once, and the scan decides as every scan does; the 10-second
// scan stays. Directories on network and FUSE file systems (those the scan
// hands to the helper) are not watched: a watch there would ask the
// directory that may not answer, and such file systems don't report what
// other machines change.
#pragma once

// Reads TARVIK_NOTIFY at start-up ("on", any letter case) and starts the
// notices: before the descriptors left for the wait are made sure of.
void sem_notify_init();
// Whether the operator asked for notices.
bool sem_notify_on();
// After each scan, on the program's thread: the directories it read are
// watched, those not watched yet (missing before) or whose watch ended.
void sem_notify_after_scan();
// A notice came since the last call (clears it).
bool sem_notify_noticed();

// What a directory's watch is, for tarvik --check.
enum SemWatchState {
    SEM_NOTIFY_WATCHED,     // notices come
    SEM_NOTIFY_REMOTE,      // not watched: the scan hands it to the helper
    SEM_NOTIFY_MISSING,     // not watched: not there (watched once it is)
    SEM_NOTIFY_FAILED,      // the watch failed (the error number says why)
    SEM_NOTIFY_UNAVAILABLE  // no notices to be had on this host
};
// Watches the DOS directory (empty: the current one) and says how it went.
int sem_notify_watch_directory(const char* dos_directory);

// Nothing watched, TARVIK_NOTIFY read anew at the next init (between tests).
void sem_notify_reset();
