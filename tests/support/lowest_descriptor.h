// The lowest free descriptor of the C runtime: a stream left open moves it
// up, so a test that takes it before and after sees a leak.
#pragma once
#include <fcntl.h>
#include <unistd.h>

inline int lowest_free_fd() {
    const int fd = open("/dev/null", O_RDONLY);
    if (fd >= 0) close(fd);
    return fd;
}
