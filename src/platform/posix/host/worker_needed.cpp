// Whether work in a directory needs the helper, told from the mount table
// and the links on the way there: never by asking the directory itself,
// which may be the one that does not answer.
#include "platform/posix/host/worker_needed.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/common/dos_case.h"
#include "platform/common/dos_found_entry.h"
#include "platform/dos_worker.h"
#include "platform/posix/fs/dir_read.h"
#include "platform/posix/fs/dos_path.h"
#include "platform/posix/host/mount_table.h"

namespace {

const char* const SYSTEM_TABLE = "/proc/self/mountinfo";

// The table stays open: the kernel marks it (POLLPRI) when a mount comes or
// goes, so an answer stands until then and the table is read again only
// then. A poll is under a microsecond; a reading of the table is tens of
// them, more with many mounts, which would be more than the scan of a small
// local directory it decides on.
struct Table {
    const char* path;
    int fd;               // -1: not open
    unsigned generation;  // counts the tables seen: a change, or an open, makes a new one
    unsigned read_for;    // the generation `hanging` holds
    HangingMounts hanging;
};
Table table{SYSTEM_TABLE, -1, 0, 0, {}};

// The answers, by the DOS path asked about, each for the table it came from.
enum { KEPT = 16, KEPT_PATH = 128 };
struct Kept {
    char dos[KEPT_PATH];
    bool needed;
    unsigned generation;  // 0: an empty place
};
Kept kept[KEPT];
unsigned next_place = 0;

DirRead listing;  // the program's thread only

void look_for_changes() {
    if (table.fd < 0) {
        table.fd = open(table.path, O_RDONLY | O_CLOEXEC);
        if (table.fd >= 0) ++table.generation;
        return;
    }
    struct pollfd p = {table.fd, POLLPRI, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR))) ++table.generation;
}

// The last component of `path` (from `base` on, after its "/"), where it is
// not there as written, in the spelling the resolution of DOS names finds
// instead (platform/posix/fs/dos_path.h): in lower case, else the lowest by
// byte order of those equal to it ignoring the case of A-Z. The directory
// it is in lies on mounts that answer. False when it is not there at all.
bool look(char* path, size_t base, struct stat* st) {
    if (lstat(path, st) == 0) return true;
    if (errno != ENOENT) return false;
    char* name = path + base + 1;
    const size_t len = std::strlen(name);
    char written[256];
    if (len >= sizeof written) return false;
    std::memcpy(written, name, len + 1);
    dos_strlwr(name);
    if (std::strcmp(name, written) != 0 && lstat(path, st) == 0) return true;
    path[base] = '\0';
    bool found = false;
    if (dir_read_open(&listing, base ? path : "/") == 0) {
        unsigned char type;
        int err;
        while (const char* e = dir_read_next(&listing, &type, &err))
            if (std::strlen(e) == len && dos_stricmp(e, written) == 0 && (!found || std::strcmp(e, name) < 0)) {
                std::memcpy(name, e, len + 1);
                found = true;
            }
        dir_read_close(&listing);
    }
    path[base] = '/';
    return found && lstat(path, st) == 0;
}

// Whether the way to `host` (a host path, absolute or below the current
// directory) passes a mount that may hang. It is gone a component at a time
// as the kernel goes it, links followed where they lead: each component is
// weighed before it is looked at, so a look (lstat, readlink) is only ever
// made on mounts that answer. A link to a server from a local disk, or from
// below the current directory, is seen.
bool way_may_hang(const HangingMounts& m, const char* host) {
    char way[DOS_HOST_PATH_SIZE];   // gone so far: links followed, single "/" ("" for the root)
    char rest[DOS_HOST_PATH_SIZE];  // still to go
    way[0] = '\0';
    if (host[0] != '/') {
        if (!getcwd(way, sizeof way)) return true;
        if (std::strcmp(way, "/") == 0) way[0] = '\0';
    }
    if (mounts_hang_on(m, way[0] ? way : "/")) return true;
    if (std::snprintf(rest, sizeof rest, "%s", host) >= static_cast<int>(sizeof rest)) return true;
    int links = 0;
    for (size_t at = 0;;) {
        while (rest[at] == '/') ++at;
        if (!rest[at]) return false;
        size_t end = at;
        while (rest[end] && rest[end] != '/') ++end;
        const size_t len = end - at;
        const size_t base = std::strlen(way);
        if (len == 1 && rest[at] == '.') {
        } else if (len == 2 && rest[at] == '.' && rest[at + 1] == '.') {
            if (char* slash = std::strrchr(way, '/')) *slash = '\0';
        } else {
            if (base + 1 + len >= sizeof way) return true;
            way[base] = '/';
            std::memcpy(way + base + 1, rest + at, len);
            way[base + 1 + len] = '\0';
            if (mounts_hang_on(m, way)) return true;
            struct stat st;
            // Not there in any spelling: nothing below it to wait on.
            if (!look(way, base, &st)) return false;
            if (S_ISLNK(st.st_mode)) {
                // Where the link leads, then what came after it.
                char target[DOS_HOST_PATH_SIZE];
                const ssize_t n = readlink(way, target, sizeof target - 1);
                if (++links > 40 || n <= 0) return true;
                target[n] = '\0';
                way[target[0] == '/' ? 0 : base] = '\0';
                char next[DOS_HOST_PATH_SIZE];
                if (std::snprintf(next, sizeof next, "%s/%s", target, rest + end) >= static_cast<int>(sizeof next))
                    return true;
                std::memcpy(rest, next, std::strlen(next) + 1);
                at = 0;
                continue;
            }
        }
        at = end;
    }
}

bool decide(const char* dos_path) {
    if (table.fd < 0) return true;  // no table to tell by
    if (table.read_for != table.generation) {
        mounts_read(table.fd, &table.hanging);
        table.read_for = table.generation;
    }
    // The path as written, each component then looked for below on the way
    // as the resolution looks: the resolution itself (and its cache of
    // directories found before) asks the directories on the way, which may
    // be the ones that do not answer. A path without its drive's directory,
    // or too long for any, is never searched: nothing waits on it.
    char host[DOS_HOST_PATH_SIZE];
    if (posix_host_path_literal(dos_path, host, sizeof host) != 0) return false;
    return way_may_hang(table.hanging, host);
}

}  // namespace

bool dos_worker_needed(const char* dos_directory) {
    look_for_changes();
    const size_t n = std::strlen(dos_directory);
    Kept* k = nullptr;
    for (Kept& e : kept)
        if (e.generation && n < KEPT_PATH && std::strcmp(e.dos, dos_directory) == 0) k = &e;
    if (k && k->generation == table.generation) return k->needed;
    const bool needed = decide(dos_directory);
    if (table.fd < 0 || n >= KEPT_PATH) return needed;
    if (!k) {
        k = &kept[next_place];
        next_place = (next_place + 1) % KEPT;
        std::memcpy(k->dos, dos_directory, n + 1);
    }
    k->needed = needed;
    k->generation = table.generation;
    return needed;
}

void posix_mount_table_use(const char* path) {
    if (table.fd >= 0) close(table.fd);
    table.fd = -1;
    table.path = path ? path : SYSTEM_TABLE;
    for (Kept& e : kept) e.generation = 0;
}
