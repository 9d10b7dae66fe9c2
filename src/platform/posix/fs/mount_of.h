// The mount a device's files are on, from the host's mount table (Linux:
// /proc/self/mountinfo, which the kernel writes from its own records).
#pragma once

enum { MOUNT_TYPE_SIZE = 32, MOUNT_OPTIONS_SIZE = 1024 };

struct MountOf {
    char type[MOUNT_TYPE_SIZE];        // "nfs4", "cifs", "ext4"
    char options[MOUNT_OPTIONS_SIZE];  // the file system's own (super) options, as the table spells them
};

// One line of the table, without its line end: true when it is the mount
// of device major:minor, its type and options then in `out`. Bind mounts
// of one device share both, so the first line of the device tells.
bool mount_line_of(char* line, unsigned major, unsigned minor, MountOf* out);
// The mount of device major:minor in the table at `table`: false when
// the table can't be read or has no line for the device.
bool mount_of(const char* table, unsigned major, unsigned minor, MountOf* out);
// Whether the comma-separated `options` hold `option` whole ("nolease"),
// or one that starts with `option` ("cache="), whose value then goes to
// `value` (null: not wanted).
bool mount_option(const char* options, const char* option, char* value, unsigned size);
