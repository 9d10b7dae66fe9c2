// The mounts that work may wait on for ever, from the host's mount table
// (Linux: /proc/self/mountinfo, which the kernel writes from its own
// records: reading it asks no mounted file system anything).
#pragma once

// Whether work on a file system of this type (the table's name: "ext4",
// "nfs4", "fuse.sshfs") may wait for an answer that never comes. Local
// disks and the kernel's own file systems answer or fail; a server (NFS,
// SMB, 9p, a cluster), a FUSE daemon or an automounter may not answer at
// all, and a type not known here is taken as one that may not.
bool mount_type_may_hang(const char* type);

enum { MOUNTS_HANGING_ROOM = 16384 };

// The mount points of the mounts that may hang, as the table spells them.
struct HangingMounts {
    bool all;        // the table was not read whole, or not understood: any path may hang
    unsigned lines;  // those taken
    unsigned used;   // bytes of `points`: each mount point and its NUL
    char points[MOUNTS_HANGING_ROOM];
};

// The table read from descriptor `fd`, from its start.
void mounts_read(int fd, HangingMounts* m);
// One line of the table, without its line end (unescaped in place).
void mounts_take_line(char* line, HangingMounts* m);
// Whether the absolute path `path` (single "/" between its components) is
// one of those mount points or lies below one. The letter case of A-Z is
// ignored, as the DOS names that lead there ignore it: of two mount points
// that a name could reach, the one that may hang counts.
bool mounts_hang_on(const HangingMounts& m, const char* path);
