#include "platform/posix/fs/sharing.h"

#include <errno.h>

#include "platform/common/dos_error.h"
#include "platform/dos_file.h"

// Found by taking the lock, never by asking for the lock table: a network
// client under a lease can answer the query "free" while the lock itself
// fails. The lock is let go at once; the open takes its own afterwards.
int posix_share_denied(int fd, int access) {
    struct flock probe = posix_lock_range(access == DOS_ACCESS_READ ? F_RDLCK : F_WRLCK, POSIX_SHARE_BYTE, 1);
    if (fcntl(fd, TARVIK_SETLK, &probe) != 0) return errno == EAGAIN || errno == EACCES ? DOSERR_SHARING_VIOLATION : 0;
    probe.l_type = F_UNLCK;
    fcntl(fd, TARVIK_SETLK, &probe);
    return 0;
}
