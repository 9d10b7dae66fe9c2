#include "main/startup.h"

#include "console/clock_line.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/exit_codes.h"
#include "events/load_events.h"
#include "events/next_event_line.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "main/keys.h"
#include "main/version.h"
#include "main/wait_loop.h"
#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "semaphores/exit_watch.h"
#include "settings/settings.h"

namespace {

enum { RESERVED_HANDLE = 13, DOS_HANDLE_TABLE = 20 };

}  // namespace

void reserve_handles(const char* program_path) {
    // DOS gives a process 20 handles, so its loop ends by itself; a host's
    // table can be far larger, so the number of handles is bounded to that
    // of DOS: the reservation never takes the descriptors the program needs.
    // The program's file is opened once; the further handles are copies of
    // that one, which hold the places as well and cost the host far less.
    const int first = dos_open(program_path, DOS_ACCESS_READ | DOS_SHARE_DENY_NONE);
    if (first < 0 || first == RESERVED_HANDLE) return;
    for (int i = 1; i < DOS_HANDLE_TABLE; ++i) {
        const int h = dos_dup(first);
        if (h < 0 || h == RESERVED_HANDLE) break;
    }
}

void tarvik_run(const char* program_path) {
    con_init(CON_BIOS);
    clock_init();
    const int task = task_number();
    con_printf("\r\nTarvik %s - Task %d\r\n\r\n", TARVIK_VERSION, task);
    reserve_handles(program_path);
    read_settings(program_path);

    FdSetup* setup = fd_ctl_read(1);
    if (!setup) dos_exit(EXIT_STARTUP_FAILED);
    keys_use_enhanced(fd_take_settings(setup));
    fd_ctl_free(setup);
    sem_exit_watch_report();

    load_events();
    // The opens at the event need descriptors that the keyboard's terminal,
    // opened at its first poll, could take: short of them, fail now.
    if (dos_keep_spare_handles() != 0) {
        err_file(event_file);
        dos_exit(EXIT_STARTUP_FAILED);
    }
    show_clock(0);
    show_next_event();
    show_clock(0);
    con_printf("Waiting for semaphore or event\r\n");
    wait_loop();
}
