#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/posix/fs/dos_errno.h"
#include "platform/posix/fs/dos_path.h"

namespace {

enum { HOST_PATH_SIZE = 4096 };

int fail(int dos_code) {
    dos_error_number = dos_code;
    return -1;
}

}  // namespace

// Only ordinary files go (a link to one loses the link). The host's write
// permission does not protect a file here: a semaphore left behind would end
// every later start at once.
int dos_delete(const char* path) {
    char host[HOST_PATH_SIZE];
    if (const int code = posix_host_path(path, host, sizeof host)) return fail(code);
    struct stat st;
    if (stat(host, &st) != 0) return fail(posix_dos_code(errno, host));
    if (!S_ISREG(st.st_mode)) return fail(DOSERR_ACCESS_DENIED);
    if (unlink(host) != 0) return fail(posix_dos_code(errno, host));
    return 0;
}
