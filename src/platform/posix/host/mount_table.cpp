#include "platform/posix/host/mount_table.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "platform/common/dos_case.h"
#include "platform/posix/fs/mount_info.h"

namespace {

// Those that hold their files on this machine's disks or in its memory, and
// the kernel's own: each answers or fails. overlay is its layers' (local
// directories, as it is used); fuseblk is a FUSE daemon's, whatever its
// device.
const char* const LOCAL_TYPES[] = {
    "ext2",       "ext3",     "ext4",     "xfs",      "btrfs",     "f2fs",     "jfs",         "reiserfs", "nilfs2",
    "zfs",        "bcachefs", "vfat",     "msdos",    "exfat",     "ntfs",     "ntfs3",       "hfs",      "hfsplus",
    "udf",        "iso9660",  "squashfs", "erofs",    "minix",     "ufs",      "tmpfs",       "ramfs",    "devtmpfs",
    "overlay",    "proc",     "sysfs",    "devpts",   "cgroup",    "cgroup2",  "mqueue",      "debugfs",  "tracefs",
    "securityfs", "pstore",   "bpf",      "configfs", "hugetlbfs", "efivarfs", "binfmt_misc", "fusectl",
};

}  // namespace

bool mount_type_may_hang(const char* type) {
    // The first letter first: the table is read whole at every change of
    // the mounts, a type a line.
    for (const char* local : LOCAL_TYPES)
        if (local[0] == type[0] && std::strcmp(type, local) == 0) return false;
    return true;
}

void mounts_take_line(char* line, HangingMounts* m) {
    MountInfoLine fields;
    if (!mount_info_split(line, &fields)) {
        m->all = true;  // a line not of this table's form: nothing is sure
        return;
    }
    ++m->lines;
    if (!mount_type_may_hang(fields.type)) return;
    mount_info_unescape(fields.point);
    const size_t n = std::strlen(fields.point) + 1;
    if (m->used + n > sizeof m->points) {
        m->all = true;
        return;
    }
    std::memcpy(m->points + m->used, fields.point, n);
    m->used += static_cast<unsigned>(n);
}

void mounts_read(int fd, HangingMounts* m) {
    m->all = false;
    m->lines = m->used = 0;
    if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) {
        m->all = true;
        return;
    }
    char buffer[8192];
    size_t have = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer + have, sizeof buffer - 1 - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            m->all = true;
            return;
        }
        have += static_cast<size_t>(n);
        buffer[have] = '\0';
        char* line = buffer;
        for (char* end; (end = std::strchr(line, '\n'));) {
            *end = '\0';
            mounts_take_line(line, m);
            line = end + 1;
        }
        have -= static_cast<size_t>(line - buffer);
        std::memmove(buffer, line, have);
        if (n == 0) {
            if (have) {
                buffer[have] = '\0';
                mounts_take_line(buffer, m);
            }
            // Not even the root's mount: not a table of mounts.
            if (m->lines == 0) m->all = true;
            return;
        }
        if (have == sizeof buffer - 1) {
            m->all = true;  // a line longer than any the kernel writes for a path it can mount on
            return;
        }
    }
}

bool mounts_hang_on(const HangingMounts& m, const char* path) {
    if (m.all) return true;
    const size_t path_length = std::strlen(path);
    for (unsigned at = 0; at < m.used;) {
        const char* point = m.points + at;
        size_t n = std::strlen(point);
        at += static_cast<unsigned>(n + 1);
        while (n > 0 && point[n - 1] == '/') --n;  // "/" itself: every path
        if (n <= path_length && dos_strnicmp(point, path, static_cast<unsigned>(n)) == 0 &&
            (path[n] == '/' || path[n] == '\0'))
            return true;
    }
    return false;
}
