#include "platform/posix/fs/sharing.h"

#include "platform/dos_error.h"
#include "platform/dos_file.h"

int posix_share_denied(int fd, int access) {
    struct flock probe = posix_lock_range(access == DOS_ACCESS_READ ? F_RDLCK : F_WRLCK, POSIX_SHARE_BYTE, 1);
    if (fcntl(fd, TARVIK_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return DOSERR_SHARING_VIOLATION;
    return 0;
}
