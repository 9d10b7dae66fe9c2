#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "platform/posix/fs/dos_errno.h"

namespace {

int fail(int dos_code) {
    dos_error_number = dos_code;
    return -1;
}

// A name no search reports (hidden, and no other process's): "p" for
// POSIX, where a Windows program on the same directory uses "w".
void own_name(char (&out)[64]) {
    static unsigned taken = 0;
    std::snprintf(out, sizeof out, ".tarvik-taken-p%ld-%u", static_cast<long>(getpid()), ++taken);
}

// Renames `name` in `dir` to a name of this process's own, then removes
// that: 0, or the DOS code (2 when another taker won). What is renamed and
// turns out to be no ordinary file (put in place since it was looked at)
// goes back under its name.
int take(int dir, const char* name) {
    char own[64];
    own_name(own);
    // A file system without the no-replace flag renames plainly: the own
    // name is this process's and used once.
    if (renameat2(dir, name, dir, own, RENAME_NOREPLACE) != 0 &&
        (errno != EINVAL || renameat(dir, name, dir, own) != 0)) {
        // A file system that can't rename at all (a FUSE file system without
        // the operation) can still delete: the entry goes as it is, and of
        // several takers there the unlink that finds it wins.
        if (errno == ENOSYS || errno == ENOTSUP || errno == EOPNOTSUPP)
            return unlinkat(dir, name, 0) == 0 ? 0 : posix_dos_code(errno, nullptr);
        return posix_dos_code(errno, nullptr);
    }
    struct stat st;
    int code = 0;
    if (fstatat(dir, own, &st, 0) != 0)
        code = posix_dos_code(errno, nullptr);
    else if (!S_ISREG(st.st_mode))
        code = DOSERR_ACCESS_DENIED;
    else if (unlinkat(dir, own, 0) != 0)
        code = posix_dos_code(errno, nullptr);
    if (code) renameat2(dir, own, dir, name, RENAME_NOREPLACE);
    return code;
}

}  // namespace

// The entry is named relative to its directory, opened by path (O_PATH: no
// read permission needed): the name never passes through the DOS path rules,
// so "\" or ".." in it mean nothing, and no other letter case is tried.
// It is taken by a rename to a hidden name of this process's own first: of
// several takers (other processes, a Windows program on a shared directory)
// exactly one rename finds the entry, and the others see it gone.
int dos_delete_found(const DosFoundEntry* entry) {
    if (!entry->name[0]) return fail(DOSERR_FILE_NOT_FOUND);
    const int dir = open(entry->directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return fail(errno == ENOENT || errno == ENOTDIR ? DOSERR_FILE_NOT_FOUND : posix_dos_code(errno, nullptr));
    struct stat st;
    int code = 0;
    // Another directory put in the searched one's place holds no entry of
    // that search: the entry counts as gone.
    if (fstat(dir, &st) != 0 || st.st_dev != entry->directory_device || st.st_ino != entry->directory_inode)
        code = DOSERR_FILE_NOT_FOUND;
    else if (fstatat(dir, entry->name, &st, 0) != 0)
        code = posix_dos_code(errno, nullptr);
    else if (!S_ISREG(st.st_mode))
        code = DOSERR_ACCESS_DENIED;  // no longer the ordinary file that was found
    else
        code = take(dir, entry->name);
    close(dir);
    return code ? fail(code) : 0;
}
