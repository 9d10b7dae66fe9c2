// Whether the event file may be written, for tarvik --check (platform/dos_file.h).
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/dos_file.h"
#include "platform/posix/fs/dos_path.h"

// The kernel's access check with the effective ids, as the open uses them:
// nothing is opened, so no lock, lease, time stamp or watcher of the file
// notices. It sees the mode, the access lists, a read-only mount and an
// immutable file (which refuse root too); a file server that decides only
// at the open may still refuse it then.
int dos_may_write(const char* path) {
    char host[4096];
    if (posix_host_path(path, host, sizeof host) != 0) return -1;
    if (faccessat(AT_FDCWD, host, W_OK, AT_EACCESS) == 0) return 1;
    return errno == EACCES || errno == EPERM || errno == EROFS ? 0 : -1;
}
