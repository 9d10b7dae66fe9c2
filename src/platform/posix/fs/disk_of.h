// dos_disk_of on POSIX (platform/dos_disk.h).
#pragma once

// Where dos_disk_of reads, each null for the system's own.
struct PosixDiskSources {
    const char* mount_table;     // /proc/self/mountinfo
    const char* nfs_unique_id;   // the nfs module's nfs4_unique_id parameter
    const char* nfs_identifier;  // /sys/fs/nfs/net/nfs_client/identifier
    const char* host_name;       // not a file: the host name itself, for uname's
};

// For tests: these sources in place of the system's (null: the system's again).
void posix_disk_sources_use(const PosixDiskSources* sources);
