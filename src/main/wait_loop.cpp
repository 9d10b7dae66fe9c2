#include "main/wait_loop.h"

#include "events/events.h"
#include "console/clock_line.h"
#include "main/keys.h"
#include "platform/dos_process.h"
#include "platform/dos_time.h"
#include "semaphores/sem_watch.h"

int release_time_slice() { return dos_release_time_slice(); }

void wait_loop_pass(uint32_t* previous) {
    const uint32_t now = dos_time_now();
    if (now == *previous) {
        release_time_slice();
        return;
    }
    *previous = now;
    show_clock(now);
    fire_due(now);
    sem_poll(now);
    if (bios_key(key_peek_function) != 0) handle_key(static_cast<uint16_t>(bios_key(key_read_function)));
}

void wait_loop() {
    uint32_t previous = 0xFFFFFFFF;
    for (;;) wait_loop_pass(&previous);
}
