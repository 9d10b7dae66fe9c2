// Whether a take in a directory can be the only one, as far as the kernel's
// access check tells without writing anything (platform/dos_taken.h).
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/common/dos_found_entry.h"
#include "platform/dos_file.h"
#include "platform/dos_taken.h"

// On POSIX one right, writing the directory (with searching it), allows
// both the rename and the deletion, so the kernel's answer is both or
// neither. Where a file server or a security module splits them, only the
// attempt shows it: the waiting program then deletes as found.
int dos_take_rights(const char* dos_directory) {
    char host[DOS_HOST_PATH_SIZE];
    if (dos_host_path(*dos_directory ? dos_directory : ".", host, sizeof host) != 0) return DOS_TAKE_UNKNOWN;
    if (faccessat(AT_FDCWD, host, W_OK | X_OK, AT_EACCESS) == 0) return DOS_TAKE_ONE_TAKER;
    return errno == EACCES || errno == EPERM || errno == EROFS ? DOS_TAKE_NEITHER : DOS_TAKE_UNKNOWN;
}
