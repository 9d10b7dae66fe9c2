// The file system of a file, for tarvik --check (platform/dos_disk.h).
#include "platform/posix/fs/disk_of.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/common/dos_case.h"
#include "platform/common/dos_found_entry.h"
#include "platform/dos_disk.h"
#include "platform/posix/fs/dos_path.h"
#include "platform/posix/fs/mount_of.h"

namespace {

PosixDiskSources sources{};

const char* or_system(const char* path, const char* system) { return path ? path : system; }

// A one-line file of the kernel's, without its line end and blanks: 1, 0
// when there is no such file, -1 when it can't be read.
int read_value(const char* path, char* out, unsigned size) {
    out[0] = '\0';
    FILE* f = std::fopen(path, "re");
    if (!f) return errno == ENOENT ? 0 : -1;
    const bool read = std::fgets(out, static_cast<int>(size), f) != nullptr || !std::ferror(f);
    std::fclose(f);
    if (!read) return -1;
    size_t n = std::strlen(out);
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == ' ' || out[n - 1] == '\t')) out[--n] = '\0';
    return 1;
}

// The names a machine has before it is given one: the kernel's own, and
// the loopback names an image ships with.
bool unnamed_host(const char* name) {
    static const char* const DEFAULTS[] = {"", "(none)", "localhost", "localhost.localdomain"};
    for (const char* d : DEFAULTS)
        if (dos_stricmp(name, d) == 0) return true;
    return false;
}

// The kernel makes the NFSv4 client's owner of an identifier (the net
// namespace's, else the module's unique id) and the host name: with no
// identifier, machines that share a default name are one client to the
// server. A file that can't be read tells nothing, and nothing is claimed.
bool unnamed_client(const char* host_name) {
    char id[256];
    const int unique =
        read_value(or_system(sources.nfs_unique_id, "/sys/module/nfs/parameters/nfs4_unique_id"), id, sizeof id);
    if (unique < 0 || id[0]) return false;
    const int named =
        read_value(or_system(sources.nfs_identifier, "/sys/fs/nfs/net/nfs_client/identifier"), id, sizeof id);
    if (named < 0 || (id[0] && std::strcmp(id, "(null)") != 0)) return false;
    return unnamed_host(host_name);
}

void host_name(char* out, unsigned size) {
    struct utsname u;
    const char* name = sources.host_name ? sources.host_name : uname(&u) == 0 ? u.nodename : nullptr;
    std::snprintf(out, size, "%s", name ? name : "");
}

}  // namespace

void posix_disk_sources_use(const PosixDiskSources* s) { sources = s ? *s : PosixDiskSources{}; }

void dos_disk_of(const char* path, DosDisk* out) {
    *out = DosDisk{};
    char host[DOS_HOST_PATH_SIZE];
    struct stat st;
    if (posix_host_path(path, host, sizeof host) != 0 || stat(host, &st) != 0) return;
    MountOf mount;
    if (!mount_of(or_system(sources.mount_table, "/proc/self/mountinfo"), major(st.st_dev), minor(st.st_dev), &mount))
        return;
    const char* type = mount.type;
    if (std::strcmp(type, "nfs") == 0 || std::strcmp(type, "nfs4") == 0) {
        out->kind = DOS_DISK_NFS;
        host_name(out->host_name, sizeof out->host_name);
        out->unnamed_client = unnamed_client(out->host_name);
    } else if (std::strcmp(type, "cifs") == 0 || std::strcmp(type, "smb3") == 0) {
        out->kind = DOS_DISK_SMB;
        // cache=strict, the client's default, where the table names none.
        if (!mount_option(mount.options, "cache=", out->cache, sizeof out->cache))
            std::snprintf(out->cache, sizeof out->cache, "strict");
        out->locks_cached = !mount_option(mount.options, "nolease", nullptr, 0) && std::strcmp(out->cache, "none") != 0;
    } else {
        out->kind = DOS_DISK_OTHER;
    }
}
