#include "platform/posix/fs/dos_path.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/common/dos_path_split.h"
#include "platform/dos_case.h"
#include "platform/dos_env.h"
#include "platform/dos_error.h"
#include "platform/posix/fs/dir_read.h"
#include "platform/posix/fs/dos_errno.h"

namespace {

bool exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

// Appends `len` bytes of `text` to the path in `out`; false when it does not fit.
bool append(char* out, size_t size, size_t* used, const char* text, size_t len) {
    if (*used + len >= size) return false;
    memcpy(out + *used, text, len);
    *used += len;
    out[*used] = '\0';
    return true;
}

// A directory that is not there, or that the program may not read, holds no
// entry for it; running out of descriptors or memory, or a failing disk, is
// no answer about the name.
bool no_such_entry(int err) {
    return err == ENOENT || err == ENOTDIR || err == EACCES || err == EPERM || err == ELOOP || err == ENAMETOOLONG;
}

// Finds the entry of `dir` whose name equals `name` (`len` bytes) in ASCII
// letter case only. Of several, the lowest by strcmp wins, so the choice
// does not depend on the order of the directory. 0 when found; ENOENT when
// there is none; else the errno that kept the directory from being read,
// which is reported as itself and not as a missing file.
int find_folded(const char* dir, const char* name, size_t len, char* found, size_t size) {
    DirRead d;
    if (const int err = dir_read_open(&d, *dir ? dir : ".")) return no_such_entry(err) ? ENOENT : err;
    bool any = false;
    unsigned char type;
    int err = 0;
    while (const char* e = dir_read_next(&d, &type, &err)) {
        if (strlen(e) != len || dos_strnicmp(e, name, static_cast<unsigned>(len)) != 0) continue;
        if (strlen(e) >= size) continue;
        if (any && strcmp(e, found) >= 0) continue;
        snprintf(found, size, "%s", e);
        any = true;
    }
    dir_read_close(&d);
    if (any) return 0;
    return err && !no_such_entry(err) ? err : ENOENT;
}

bool is_directory(const char* path) {
    struct stat st;
    return stat(*path ? path : ".", &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int posix_host_path(const char* dos_path, char* host, size_t size) {
    if (size == 0) return DOSERR_PATH_NOT_FOUND;
    host[0] = '\0';
    size_t used = 0;
    const char* p = dos_path;

    // The drive's directory is a host path and used as it is; C:NAME and
    // C:\NAME both start at it, as there is no current directory per drive.
    const bool drive = dos_path_has_drive(p);
    if (drive) {
        char name[] = "TARVIK_DRIVE_?";
        name[sizeof name - 2] = dos_toupper(p[0]);
        const char* root = dos_getenv(name);
        p += 2;
        if (!root || !*root) {
            snprintf(host, size, "%s", p);
            return DOSERR_PATH_NOT_FOUND;
        }
        if (!append(host, size, &used, root, strlen(root))) return DOSERR_PATH_NOT_FOUND;
        if (!dos_path_is_separator(host[used - 1]) && !append(host, size, &used, "/", 1)) return DOSERR_PATH_NOT_FOUND;
        while (dos_path_is_separator(*p)) ++p;
    } else if (dos_path_is_separator(*p)) {
        append(host, size, &used, "/", 1);
        while (dos_path_is_separator(*p)) ++p;
    }
    const size_t base = used;

    // The whole path with "/" separators; the usual case ends here, when it
    // exists as written.
    for (const char* q = p; *q; ++q)
        if (!append(host, size, &used, dos_path_is_separator(*q) ? "/" : q, 1)) return DOSERR_PATH_NOT_FOUND;
    if (used == 0) return append(host, size, &used, ".", 1) ? 0 : DOSERR_PATH_NOT_FOUND;
    if (exists(host)) return 0;

    // Component by component: as written, else in any letter case.
    used = base;
    host[used] = '\0';
    if (drive && !is_directory(host)) return DOSERR_PATH_NOT_FOUND;
    while (*p) {
        const char* end = p;
        while (*end && !dos_path_is_separator(*end)) ++end;
        const size_t len = static_cast<size_t>(end - p);
        const char* next = end;
        while (dos_path_is_separator(*next)) ++next;
        const bool last = *next == '\0';

        const size_t dir_end = used;
        if (!append(host, size, &used, p, len)) return DOSERR_PATH_NOT_FOUND;
        if (!exists(host)) {
            host[dir_end] = '\0';
            char found[256];
            const int err = len > 0 ? find_folded(host, p, len, found, sizeof found) : ENOENT;
            if (err == 0) {
                used = dir_end;
                if (!append(host, size, &used, found, strlen(found))) return DOSERR_PATH_NOT_FOUND;
            } else {
                // Not there, or the directory can't be read (that error is
                // the answer): the rest as written, for a caller that creates it.
                const bool in_directory = is_directory(host);
                used = dir_end;
                for (const char* q = p; *q; ++q)
                    if (!append(host, size, &used, dos_path_is_separator(*q) ? "/" : q, 1)) break;
                if (err != ENOENT) return posix_dos_code(err, nullptr);
                return last && in_directory ? DOSERR_FILE_NOT_FOUND : DOSERR_PATH_NOT_FOUND;
            }
        }
        if (*end && !append(host, size, &used, "/", 1)) return DOSERR_PATH_NOT_FOUND;
        p = next;
    }
    return 0;
}
