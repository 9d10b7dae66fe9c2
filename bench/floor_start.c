/* The floor of a process start: a statically linked program that writes the
 * program's "Waiting" line and ends. No loader, no library set-up beyond the
 * C start files. */
#include <unistd.h>

int main(void) {
    static const char line[] = "Waiting for semaphore or event\r\n";
    return write(1, line, sizeof line - 1) < 0;
}
