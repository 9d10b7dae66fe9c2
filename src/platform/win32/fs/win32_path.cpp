/*
 * Copies a DOS path into the caller's buffer with backslashes for slashes; nothing is looked up on
 * disk.
 */
#include "platform/win32/fs/win32_path.h"

#include <windows.h>

#include "platform/common/dos_error.h"

int win32_path(const char* dos_path, char* out, size_t size) {
    if (size < 2) return DOSERR_PATH_NOT_FOUND;
    if (!*dos_path) {
        out[0] = '.';
        out[1] = '\0';
        return 0;
    }
    size_t n = 0;
    for (const char* p = dos_path; *p; ++p) {
        // Keeps a byte for the terminator: size 4 takes three characters.
        if (n + 1 >= size) {
            out[0] = '\0';
            return DOSERR_PATH_NOT_FOUND;
        }
        out[n++] = *p == '/' ? '\\' : *p;
    }
    out[n] = '\0';
    return 0;
}
