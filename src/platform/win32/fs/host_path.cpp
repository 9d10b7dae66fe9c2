// The Windows path behind a DOS path, for a person reading a report.
#include <windows.h>

#include <cstdio>

#include "platform/common/dos_case.h"
#include "platform/common/dos_error.h"
#include "platform/common/dos_path_split.h"
#include "platform/dos_file.h"
#include "platform/win32/fs/win32_error.h"
#include "platform/win32/fs/win32_path.h"

// A drive letter that Windows has no root for lacks a "disk".
int dos_host_path(const char* dos_path, char* out, unsigned size) {
    if (size == 0) return DOSERR_PATH_NOT_FOUND;
    out[0] = '\0';
    const char c = dos_path[0];
    if (dos_path_has_drive(dos_path)) {
        const char root[] = {dos_toupper(c), ':', '\\', '\0'};
        if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) {
            std::snprintf(out, size, "disk");
            return DOS_HOST_NO_DRIVE;
        }
    }
    char host[WIN32_PATH_SIZE];
    if (win32_path(dos_path, host, sizeof host) != 0) return DOSERR_PATH_NOT_FOUND;
    // A relative path is shown from the current directory (of its drive),
    // which is what it names.
    const DWORD n = GetFullPathNameA(host, size, out, nullptr);
    if (n == 0 || n >= size) std::snprintf(out, size, "%s", host);
    if (GetFileAttributesA(out) != INVALID_FILE_ATTRIBUTES) return 0;
    // 2 when only the last name is missing, 3 when a directory on the way is.
    const int code = win32_last_dos_code();
    return code ? code : DOSERR_PATH_NOT_FOUND;
}
