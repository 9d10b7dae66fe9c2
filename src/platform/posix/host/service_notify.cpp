// The notification datagram that systemd documents (sd_notify(3)): one
// datagram to the AF_UNIX socket NOTIFY_SOCKET names, a path or, led by '@',
// an abstract name. Written here rather than linked from libsystemd: it is a
// few calls, and the program stays free of a library that the Windows and
// static builds could not have.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/service_notify.h"

void service_notify(const char* message) {
    // The address is the manager's, used only to send to: never opened.
    const char* name = std::getenv("NOTIFY_SOCKET");
    if (!name || (name[0] != '/' && name[0] != '@')) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t n = std::strlen(name);
    if (n < 2 || n >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, name, n);
    if (name[0] == '@') address.sun_path[0] = '\0';
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n);
    // Lost when it can't go at once: the next change sends the state anew.
    (void)sendto(fd, message, std::strlen(message), MSG_NOSIGNAL | MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&address), length);
    close(fd);
}
