#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/common/text_stream.h"
#include "platform/dos_text.h"
#include "platform/posix/fs/dos_errno.h"
#include "platform/posix/fs/dos_path.h"
#include "platform/posix/fs/sharing.h"

DosTextFile* dos_text_open(const char* path, DosTextFile* f) {
    f->handle = -1;
    f->eof = 1;
    f->pos = 0;
    f->len = 0;
    char host[4096];
    const int code = posix_host_path(path, host, sizeof host);
    if (code != 0) {
        dos_error_number = code;
        return nullptr;
    }
    // Non-blocking, so that a FIFO can't hold the open up before it is
    // refused; for an ordinary file the flag changes nothing.
    const int fd = open(host, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        dos_error_number = posix_dos_code(errno, host);
        return nullptr;
    }
    // Ordinary files only: DOS refuses a directory with "access denied", and
    // devices or pipes are no settings files.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        dos_error_number = DOSERR_ACCESS_DENIED;
        return nullptr;
    }
    // A text stream reads with compatibility sharing: a file that another
    // program holds denying reads (being rewritten, say) is refused, as
    // every open by handle refuses it.
    if (const int denied = posix_share_denied(fd, DOS_ACCESS_READ)) {
        close(fd);
        dos_error_number = denied;
        return nullptr;
    }
    f->handle = fd;
    f->eof = 0;
    return f;
}

unsigned text_stream_read(int handle, char* buf, unsigned size) {
    ssize_t n;
    do n = read(handle, buf, size);
    while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<unsigned>(n) : 0;
}

void text_stream_close_handle(int handle) { close(handle); }
