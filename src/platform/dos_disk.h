// What this machine's own records tell of the file system a file is on, for
// tarvik --check's warnings about a disk that several machines share. Only
// read: no server is asked anything.
#pragma once
#include <cstdint>

enum DosDiskKind : uint8_t {
    DOS_DISK_NOT_KNOWN,  // nothing to tell by (a host that keeps no such records, no such file)
    DOS_DISK_OTHER,      // a local disk, or a network file system not named below
    DOS_DISK_NFS,        // NFS, any version
    DOS_DISK_SMB,        // the cifs client (SMB 2 and 3)
};

struct DosDisk {
    uint8_t kind;  // DosDiskKind
    // SMB: the client may keep byte-range locks to itself under a lease or
    // an oplock (neither `nolease` nor `cache=none` among the mount options).
    bool locks_cached;
    // NFS: this machine's NFSv4 client identity is the default one of a
    // machine with no name (no identifier set, a host name such as "(none)"
    // or "localhost"), which every such machine sends alike.
    bool unnamed_client;
    char host_name[65];  // NFS: the host name the identity is made of
    char cache[16];      // SMB: the cache= mode in force
};

// The file system of the file at the DOS path `path`, told from the mount
// table of the file's device.
void dos_disk_of(const char* path, DosDisk* out);
