#include "semaphores/wait_handles.h"

#include <cstdio>

#include "console/console.h"
#include "console/errors.h"
#include "events/load_events.h"
#include "fdsys/fd_setup.h"
#include "platform/common/dos_error.h"
#include "platform/dos_file.h"
#include "semaphores/sem_rules.h"

// The event file opened at start-up: a shortfall names what it is short of,
// never a file that opened.
int keep_wait_handles(char* out, unsigned size) {
    char shown[CON_PLAIN_SIZE];
    if (dos_keep_spare_handles() != 0) {
        std::snprintf(out, size, "Unable to hold handles for '%s' : %s", con_plain(event_file, shown, sizeof shown),
                      err_text(dos_error_number));
        return -1;
    }
    if (dos_room_for_watch() != 0) {
        // Named as the FD exit semaphores' watch, the one every task has.
        char name[32];
        sem_exit_name(name, sizeof name);
        std::snprintf(out, size, "Unable to watch '%s%s' : %s", con_plain(semaphore_dir, shown, sizeof shown), name,
                      err_text(dos_error_number));
        return -1;
    }
    return 0;
}
