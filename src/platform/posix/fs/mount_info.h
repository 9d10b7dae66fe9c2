// A line of Linux's mount table, /proc/self/mountinfo: ID, parent ID,
// major:minor, root, mount point, options, optional fields up to "-", then
// the type, the source and the file system's own (super) options, split by
// blanks. The kernel writes it from its own records: reading it asks no
// mounted file system anything.
#pragma once

struct MountInfoLine {
    const char* device;         // "major:minor"
    char* point;                // the mount point, escaped as the table spells it (mount_info_unescape)
    const char* type;           // "ext4", "nfs4", "fuse.sshfs"
    const char* source;         // null when the line ends before it
    const char* super_options;  // null when the line ends before them
};

// Splits `line` (without its line end) in place, each field cut off with a
// NUL: false when it ends before the type, as no line of the table does.
bool mount_info_split(char* line, MountInfoLine* out);
// The table escapes blanks, tabs, line ends and "\" in its fields as
// "\ooo": undone in place.
void mount_info_unescape(char* field);
