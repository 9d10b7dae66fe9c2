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
    // The identity of that directory at the search, two numbers of the
    // platform's that stay the same while the directory does.
    uint64_t directory_device;
    uint64_t directory_inode;
    char name[DOS_HOST_NAME_SIZE];  // the host's spelling there; empty: no entry
};

// Whether two found entries are one: the same host name in the same
// directory as it was at the search, however the directory's path was
// spelled (two paths to one directory name the same file).
bool dos_same_entry(const DosFoundEntry* a, const DosFoundEntry* b);
