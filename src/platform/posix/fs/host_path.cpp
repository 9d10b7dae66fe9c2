// The host path behind a DOS path, for a person reading a report.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/common/dos_case.h"
#include "platform/common/dos_error.h"
#include "platform/common/dos_path_split.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "platform/posix/fs/dos_path.h"

namespace {

enum { HOST_PATH_SIZE = 4096 };

}  // namespace

// A drive without its variable lacks the variable: TARVIK_DRIVE_D names D:.
int dos_host_path(const char* dos_path, char* out, unsigned size) {
    if (size == 0) return DOSERR_PATH_NOT_FOUND;
    out[0] = '\0';
    const char c = dos_path[0];
    if (dos_path_has_drive(dos_path)) {
        char name[] = "TARVIK_DRIVE_?";
        name[sizeof name - 2] = dos_toupper(c);
        const char* root = dos_getenv(name);
        if (!root || !*root) {
            std::snprintf(out, size, "%s", name);
            return DOS_HOST_NO_DRIVE;
        }
    }
    char host[HOST_PATH_SIZE];
    const int code = posix_host_path(dos_path, host, sizeof host);
    // A relative path is shown from the current directory, which is what it names.
    char cwd[HOST_PATH_SIZE];
    if (host[0] == '/' || !getcwd(cwd, sizeof cwd)) {
        std::snprintf(out, size, "%s", host);
    } else if (std::strcmp(host, ".") == 0) {
        std::snprintf(out, size, "%s", cwd);
    } else {
        const char* rest = std::strncmp(host, "./", 2) == 0 ? host + 2 : host;
        std::snprintf(out, size, "%s%s%s", cwd, std::strcmp(cwd, "/") == 0 ? "" : "/", rest);
    }
    return code;
}
