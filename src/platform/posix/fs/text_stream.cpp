#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/common/dos_error.h"
#include "platform/dos_file.h"
#include "platform/host_text.h"
#include "platform/posix/fs/dos_errno.h"
#include "platform/posix/fs/dos_path.h"
#include "platform/posix/fs/sharing.h"

int text_stream_open(const char* path, int* code) {
    char host[4096];
    // Non-blocking, so that a FIFO can't hold the open up before it is
    // refused; for an ordinary file the flag changes nothing. The path as
    // written is tried first; when that fails, the full resolution decides.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const bool guessed = posix_host_path_guess(path, host, sizeof host) == 0;
    int fd = guessed ? open(host, flags) : -1;
    if (fd < 0) {
        *code = posix_host_path_after_open(path, guessed ? errno : 0, host, sizeof host);
        if (*code != 0) return -1;
        fd = open(host, flags);
    }
    if (fd < 0) {
        // A failure with a text of its own shows it here too, as it does
        // for every other open.
        const int err = errno;
        const int number = posix_host_error_number(err);
        *code = number ? number : posix_dos_code(err, host);
        return -1;
    }
    *code = 0;
    // Ordinary files only: DOS refuses a directory with "access denied", and
    // devices or pipes are no settings files.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *code = DOSERR_ACCESS_DENIED;
        return -1;
    }
    // A text stream reads with compatibility sharing: a file that another
    // program holds denying reads (being rewritten, say) is refused, as
    // every open by handle refuses it.
    if (const int denied = posix_share_denied(fd, DOS_ACCESS_READ)) {
        close(fd);
        *code = denied;
        return -1;
    }
    return fd;
}

int text_stream_read(int handle, char* buf, unsigned size) {
    ssize_t n;
    do n = read(handle, buf, size);
    while (n < 0 && errno == EINTR);
    return n < 0 ? posix_fail(errno, nullptr) : static_cast<int>(n);
}

void text_stream_close_handle(int handle) { close(handle); }
