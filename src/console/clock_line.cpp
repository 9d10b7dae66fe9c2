#include "console/clock_line.h"

#include "console/console.h"
#include "platform/dos_time.h"

void show_clock(uint32_t t) {
    if (t == 0) t = dos_time_now();
    DosTm tm;
    dos_time_split(t, &tm);
    con_printf("\r%02d:%02d:%02d  ", tm.hour, tm.min, tm.sec);
}
