#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/dos_console.h"

namespace {

// Writes all bytes; a write interrupted by a signal or cut short goes on, a
// failing one (closed output, full disk) drops the rest.
void write_all(int fd, const char* bytes, unsigned n) {
    while (n > 0) {
        const ssize_t w = write(fd, bytes, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (w == 0) return;
        bytes += w;
        n -= static_cast<unsigned>(w);
    }
}

// The screen is the controlling terminal, whatever standard output is; a
// process without one writes the screen's text to standard output.
int screen_fd() {
    static int fd = -2;
    if (fd == -2) {
        fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) fd = STDOUT_FILENO;
    }
    return fd;
}

}  // namespace

void dos_char_output(const char* bytes, unsigned n) { write_all(STDOUT_FILENO, bytes, n); }

void bios_teletype_output(const char* bytes, unsigned n, uint8_t) { write_all(screen_fd(), bytes, n); }

void dos_fast_console_output(const char* bytes, unsigned n) { write_all(screen_fd(), bytes, n); }

// A terminal has one page.
uint8_t bios_video_page() { return 0; }
