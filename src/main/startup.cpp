#include "main/startup.h"

#include "console/clock_line.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/exit_codes.h"
#include "console/service_status.h"
#include "events/load_events.h"
#include "events/next_event_line.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "main/keys.h"
#include "main/version.h"
#include "main/wait_loop.h"
#include "platform/common/handle_reservation.h"
#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "semaphores/exit_watch.h"
#include "semaphores/sem_notify.h"
#include "semaphores/wait_handles.h"
#include "settings/settings.h"

void startup_settings(const char* program_path) {
    const SettingsRead read = read_settings(program_path);
    if (read != SETTINGS_READ) dos_exit(settings_exit_code(read));
}

void startup_events() {
    if (!load_events()) dos_exit(EXIT_STARTUP_FAILED);
}

void tarvik_run(const char* program_path) {
    con_init(CON_VIDEO_DEFAULT);
    clock_init();
    const int task = task_number();
    con_printf("\r\nTarvik %s - Task %d\r\n\r\n", TARVIK_VERSION, task);
    reserve_handles(program_path);
    startup_settings(program_path);

    FdSetup* setup = fd_ctl_read(1);
    if (!setup) dos_exit(EXIT_STARTUP_FAILED);
    keys_use_enhanced(fd_take_settings(setup));
    fd_ctl_free(setup);
    sem_exit_watch_report();

    startup_events();
    // What the wait holds beyond the watch: the clock's watch for its long
    // sleeps without the clock line, the directory watch where asked for.
    if (!clock_line_on()) dos_idle_prepare();
    sem_notify_init();
    // The opens at the event and the watch need descriptors that the
    // keyboard's terminal, opened at its first poll, could take: short of
    // them, fail now.
    char short_of[256];
    if (keep_wait_handles(short_of, sizeof short_of) != 0) {
        err_puts(short_of, 1);
        dos_exit(EXIT_STARTUP_FAILED);
    }
    show_clock(0);
    show_next_event();
    show_clock(0);
    con_printf("Waiting for semaphore or event\r\n");
    status_ready();
    wait_loop();
}
