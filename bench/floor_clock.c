/* The least a running clock can cost: read the clock, write HH:MM:SS once,
 * sleep to just past the next whole second. One clock read, one write and
 * one sleep a second. bench/run.sh measures the program's idle cost and
 * peak memory against it (dynamic C library, as the program links). */
#include <time.h>
#include <unistd.h>

int main(void) {
    char line[] = "\r00:00:00  ";
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        struct tm tm;
        localtime_r(&now.tv_sec, &tm);
        line[1] = (char)('0' + tm.tm_hour / 10);
        line[2] = (char)('0' + tm.tm_hour % 10);
        line[4] = (char)('0' + tm.tm_min / 10);
        line[5] = (char)('0' + tm.tm_min % 10);
        line[7] = (char)('0' + tm.tm_sec / 10);
        line[8] = (char)('0' + tm.tm_sec % 10);
        if (write(1, line, sizeof line - 1) < 0) return 1;
        /* An absolute sleep needs no second clock read. */
        struct timespec wake = {now.tv_sec + 1, 1000000L};
        while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &wake, NULL) != 0) {
        }
    }
}
