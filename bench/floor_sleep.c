/* The least a waiting program without a clock line can cost: sleep to just
 * past the next whole second, and again. One sleep a second, no output.
 * bench/run.sh measures the program's idle cost with TARVIK_CLOCK=off
 * against it. */
#include <time.h>

int main(void) {
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        struct timespec wake = {now.tv_sec + 1, 1000000L};
        while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &wake, NULL) != 0) {
        }
    }
}
