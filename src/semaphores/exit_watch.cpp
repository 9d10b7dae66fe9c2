#include "semaphores/exit_watch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/errors.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"

namespace {

bool fits(int formatted, unsigned size) { return formatted >= 0 && static_cast<unsigned>(formatted) < size; }

}  // namespace

int sem_exit_watch(char* pattern, char* lacking, unsigned lacking_size) {
    lacking[0] = '\0';
    if (!fits(std::snprintf(pattern, SEM_PATH_SIZE, "%sFDXIT%d.*", semaphore_dir, task_number()), SEM_PATH_SIZE)) {
        pattern[0] = '\0';
        return EXIT_WATCH_TOO_LONG;
    }
    char host[DOS_HOST_PATH_SIZE];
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
    const int task = task_number();
    char lack[CON_PLAIN_SIZE];
    con_plain(lacking, lack, sizeof lack);
    switch (watch) {
    case EXIT_WATCH_TOO_LONG: con_printf("Unable to watch '%sFDXIT%d.*' : File name too long\r\n", shown, task); break;
    case EXIT_WATCH_NO_DRIVE:
        con_printf("Unable to watch '%sFDXIT%d.*' : drive %c: has no %s\r\n", shown, task, semaphore_dir[0] & ~0x20,
                   lack);
        break;
    default: con_printf("Unable to watch '%sFDXIT%d.*' : %s\r\n", shown, task, err_text(DOSERR_FILE_NOT_FOUND)); break;
    }
}

int sem_exit_found_path(const char* name, char* path) {
    return fits(std::snprintf(path, SEM_PATH_SIZE, "%s%s", semaphore_dir, name), SEM_PATH_SIZE) ? 0 : -1;
}
