// The entry a directory search found (platform/common/dos_find.h), in the
// host's own terms, and whether two of them are one. The DOS name may stand
// for another file on the host (another letter case, a directory of the same
// name); a found entry never does.
#pragma once
#include <cstdint>

enum {
    DOS_HOST_PATH_SIZE = 4096,
    DOS_HOST_NAME_SIZE = 256,
};

struct DosFoundEntry {
    char directory[DOS_HOST_PATH_SIZE];  // the directory it was found in
    // The identity of that directory at the search, as the platform notes
    // it: two numbers that stay the same while the directory does, whatever
    // path leads to it (POSIX its device and inode, Windows its volume and
    // file index).
    uint64_t directory_device;
    uint64_t directory_inode;
    char name[DOS_HOST_NAME_SIZE];  // the host's spelling there; empty: no entry
};

// Whether the directory whose identity the platform reads now is still the
// one `found` noted at its search: another directory put in its place is not.
bool found_directory_is(const DosFoundEntry& found, uint64_t device, uint64_t inode);

// Whether two found entries are one: the same host name in the same
// directory as it was at the search, however the directory's path was
// spelled (two paths to one directory name the same file).
bool dos_same_entry(const DosFoundEntry* a, const DosFoundEntry* b);
