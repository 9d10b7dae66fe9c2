#include "console/clock_line.h"

#include "console/console.h"
#include "platform/common/dos_calendar.h"
#include "platform/common/dos_case.h"
#include "platform/dos_env.h"
#include "platform/dos_time.h"

namespace {

bool clock_shown = true;

}  // namespace

void clock_init() {
    // Under a service manager or cron nobody watches the clock, and a log
    // would get one endless line of it a day.
    const char* setting = dos_getenv("TARVIK_CLOCK");
    clock_shown = !(setting && dos_stricmp(setting, "off") == 0);
}

bool clock_line_on() { return clock_shown; }

void show_clock(uint32_t t) {
    if (!clock_shown) return;
    if (t == 0) t = dos_time_now();
    DosTm tm;
    dos_time_split(t, &tm);
    con_printf("\r%02d:%02d:%02d  ", tm.hour, tm.min, tm.sec);
}
