/*
 * Answers whether the exit semaphores could be found at all, without looking for any file. The
 * check first builds the search pattern, then resolves the semaphore directory to a host path; the
 * first step that fails decides the result. The start-up report runs the same check and turns a
 * failure into one console line, staying silent otherwise.
 */
#include "semaphores/exit_watch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/errors.h"
#include "fdsys/fd_setup.h"
#include "platform/common/dos_error.h"
#include "platform/common/dos_found_entry.h"
#include "platform/dos_file.h"

// `lacking_size` must be at least 1: the terminator is written whatever the outcome.
int sem_exit_watch(char* pattern, char* lacking, unsigned lacking_size) {
    lacking[0] = '\0';
    if (sem_exit_pattern(pattern) != 0) return EXIT_WATCH_TOO_LONG;
    char host[DOS_HOST_PATH_SIZE];
    // An empty `semaphore_dir` stands for the current directory. On DOS_HOST_NO_DRIVE, `host`
    // holds what the drive lacks, not a path.
    const int code = dos_host_path(semaphore_dir[0] ? semaphore_dir : ".", host, sizeof host);
    if (code == DOS_HOST_NO_DRIVE) {
        // What a drive lacks is a short name (TARVIK_DRIVE_E, "disk"): cut to fit.
        const size_t n = std::min<size_t>(std::strlen(host), lacking_size - 1);
        std::memcpy(lacking, host, n);
        lacking[n] = '\0';
        return EXIT_WATCH_NO_DRIVE;
    }
    return code == 0 ? EXIT_WATCHED : EXIT_WATCH_MISSING;
}

void sem_exit_watch_report() {
    char pattern[SEM_PATH_SIZE], lacking[64];
    const int watch = sem_exit_watch(pattern, lacking, sizeof lacking);
    if (watch == EXIT_WATCHED) return;
    char shown[CON_PLAIN_SIZE];
    con_plain(semaphore_dir, shown, sizeof shown);
    char name[32];
    sem_exit_name(name, sizeof name);
    char lack[CON_PLAIN_SIZE], text[CON_PLAIN_SIZE + 32];
    con_plain(lacking, lack, sizeof lack);
    switch (watch) {
    case EXIT_WATCH_TOO_LONG: con_printf("Unable to watch '%s%s' : File name too long\r\n", shown, name); break;
    case EXIT_WATCH_NO_DRIVE:
        con_printf("Unable to watch '%s%s' : %s\r\n", shown, name,
                   err_drive_lacks(semaphore_dir, lack, text, sizeof text));
        break;
    default: con_printf("Unable to watch '%s%s' : %s\r\n", shown, name, err_text(DOSERR_FILE_NOT_FOUND)); break;
    }
}
