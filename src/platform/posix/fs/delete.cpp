#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/common/dos_error.h"
#include "platform/common/dos_found_entry.h"
#include "platform/common/take_protocol.h"
#include "platform/dos_file.h"
#include "platform/posix/fs/dos_errno.h"
#include "platform/posix/fs/file_identity.h"
#include "platform/posix/fs/give_back.h"

// The entry being taken: `name` in the directory open on `dir`.
struct TakeEntry {
    int dir;
    const char* name;
};

namespace {

int fail(int dos_code) {
    dos_error_number = dos_code;
    return -1;
}

bool free_name(int dir, const char* name) {
    struct stat st;
    return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

}  // namespace

int take_rename_hidden(TakeEntry* entry, const char* hidden) {
    if (renameat2(entry->dir, entry->name, entry->dir, hidden, RENAME_NOREPLACE) == 0) return TAKE_RENAMED;
    int e = errno;
    // A file system without the no-replace flag renames plainly, after a
    // look that the random name is free.
    if (e == EINVAL) {
        if (free_name(entry->dir, hidden)) {
            if (renameat(entry->dir, entry->name, entry->dir, hidden) == 0) return TAKE_RENAMED;
            e = errno;
        } else {
            e = EEXIST;
        }
    }
    if (e == EEXIST) return TAKE_NAME_IN_USE;
    // A file system that can't rename (a FUSE file system without the
    // operation), and a directory where the rename is refused but a
    // deletion may be allowed (the right to delete without the right to
    // add an entry, as NTFS and SMB access lists give): the entry is
    // deleted as found. One taker is then not guaranteed there, and
    // tarvik --check says so where it can tell.
    if (e == ENOSYS || e == ENOTSUP || e == EOPNOTSUPP || e == EACCES || e == EPERM) return TAKE_DELETE_AS_FOUND;
    return posix_dos_code(e, nullptr);
}

// What is renamed and turns out to be no ordinary file (put in place since
// it was looked at) is not deleted: it goes back under its name.
int take_delete_renamed(TakeEntry* entry, const char* hidden) {
    struct stat st;
    if (fstatat(entry->dir, hidden, &st, 0) != 0) return posix_dos_code(errno, nullptr);
    if (!S_ISREG(st.st_mode)) return DOSERR_ACCESS_DENIED;
    return unlinkat(entry->dir, hidden, 0) == 0 ? 0 : posix_dos_code(errno, nullptr);
}

void take_put_back(TakeEntry* entry, const char* hidden) {
    renameat2(entry->dir, hidden, entry->dir, entry->name, RENAME_NOREPLACE);
}

// Without a rename: the entry goes as it is, and of several takers the
// unlink that finds it wins. What could be seen of it (an ordinary file)
// was seen just before.
int take_delete_as_found(TakeEntry* entry) {
    return unlinkat(entry->dir, entry->name, 0) == 0 ? 0 : posix_dos_code(errno, nullptr);
}

// The entry is named relative to its directory, opened by path (O_PATH: no
// read permission needed): the name never passes through the DOS path rules,
// so "\" or ".." in it mean nothing, and no other letter case is tried.
// It is taken by a rename to a hidden name of this process's own first: of
// several takers (other processes, a Windows program on a shared directory)
// exactly one rename finds the entry, and the others see it gone. No
// sharing mode keeps an entry: another program's open changes nothing.
int dos_delete_found(const DosFoundEntry* entry) {
    if (!entry->name[0]) return fail(DOSERR_FILE_NOT_FOUND);
    const int dir = open(entry->directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return fail(errno == ENOENT || errno == ENOTDIR ? DOSERR_FILE_NOT_FOUND : posix_dos_code(errno, nullptr));
    struct stat st;
    int code = 0;
    // Another directory put in the searched one's place holds no entry of
    // that search: the entry counts as gone.
    if (!posix_is_noted_directory(dir, *entry))
        code = DOSERR_FILE_NOT_FOUND;
    else if (fstatat(dir, entry->name, &st, 0) != 0)
        code = posix_dos_code(errno, nullptr);
    else if (!S_ISREG(st.st_mode))
        code = DOSERR_ACCESS_DENIED;  // no longer the ordinary file that was found
    else {
        TakeEntry taken{dir, entry->name};
        code = take_found(&taken, entry->name);
    }
    close(dir);
    return code ? fail(code) : 0;
}

void posix_give_back(int dir, const char* hidden, const char* original) {
    struct stat st;
    if (fstatat(dir, hidden, &st, AT_SYMLINK_NOFOLLOW) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) return;
    if (renameat2(dir, hidden, dir, original, RENAME_NOREPLACE) == 0) return;
    int e = errno;
    // Without the no-replace flag a link is what replaces nothing; a file
    // system without links (FAT through FUSE) renames after a look.
    if (e == EINVAL) {
        if (linkat(dir, hidden, dir, original, 0) == 0)
            e = EEXIST;  // now under both names
        else if (errno == EEXIST)
            e = EEXIST;
        else if (free_name(dir, original) && renameat(dir, hidden, dir, original) == 0)
            return;
    }
    if (e == EEXIST) unlinkat(dir, hidden, 0);
}
