// Directory search on a POSIX host. A semaphore directory may hold a great
// many files on a shared disk, so a scan reads the directory once, raw,
// matches names first and asks for the attributes of matching names only.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/dos_case.h"
#include "platform/dos_error.h"
#include "platform/dos_find.h"
#include "platform/posix/fs/dir_read.h"
#include "platform/posix/fs/dos_path.h"
#include "platform/common/wildcard.h"

namespace {

// The range a DOS time stamp can hold within the 32-bit time scale:
// 1980-01-01 00:00:00 up to the last even second before the scale ends.
const int64_t DOS_STAMP_FIRST = 315532800;
const int64_t DOS_STAMP_LAST = 0xFFFFFFFE;

struct FindState {
    DirRead dir;  // closed once a name without wildcards was found directly
    WildPattern pattern;
};
static_assert(sizeof(FindState) <= DOS_FIND_STATE_SIZE, "the search state must fit DosFindData");
static_assert(alignof(FindState) <= 8, "the search state space is 8-aligned");

void close_state(DosFindData* f) {
    FindState* s = static_cast<FindState*>(f->state);
    if (!s) return;
    dir_read_close(&s->dir);
    f->state = nullptr;
}

int no_match(DosFindData* f, int dos_code) {
    close_state(f);
    f->found.name[0] = '\0';
    dos_error_number = dos_error_translate(dos_code);
    return -1;
}

// A DOS path splits at "\" and a drive ends at ":", so a host name holding
// either would, written back into a path, name another file (or none): such
// a name can't be handed out as one that the program may open or delete.
bool name_fits_dos_paths(const char* name) { return !std::strpbrk(name, "\\:"); }

// Last write in the program's time scale (local time counted as UTC, as the
// clock is read), stored the DOS way: even seconds, 1980 at the earliest.
uint32_t stamp_of(const struct stat& st) {
    const time_t t = st.st_mtime;
    struct tm local;
    int64_t s = localtime_r(&t, &local) ? static_cast<int64_t>(timegm(&local)) : static_cast<int64_t>(t);
    if (s < DOS_STAMP_FIRST) s = DOS_STAMP_FIRST;
    if (s > DOS_STAMP_LAST) s = DOS_STAMP_LAST;
    return static_cast<uint32_t>(s) & ~1u;
}

void fill(DosFindData* f, const char* name, const struct stat& st) {
    // An 8.3 name is reported as DOS reports it, upper-cased; a long name as
    // the host has it. The host's own spelling goes with it, for the
    // deletion of exactly this entry.
    std::snprintf(f->found.name, sizeof f->found.name, "%s", name);
    std::snprintf(f->name, sizeof f->name, "%s", name);
    if (wild_is_83(f->name)) dos_strupr(f->name);
    f->time = stamp_of(st);
    f->size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
}

// Splits a DOS pattern into its directory (resolved to the host) and its
// file-name part. False when the directory does not resolve.
bool resolve_directory(const char* pattern, const char** file, char* host_dir) {
    const char* name = pattern;
    for (const char* p = pattern; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    const bool drive = ((pattern[0] | 0x20) >= 'a' && (pattern[0] | 0x20) <= 'z') && pattern[1] == ':';
    if (name == pattern && drive) name = pattern + 2;
    *file = name;

    size_t len = static_cast<size_t>(name - pattern);
    char dos_dir[DOS_HOST_PATH_SIZE];
    if (len >= sizeof dos_dir) return false;
    std::memcpy(dos_dir, pattern, len);
    // "C:\FD\" names the directory C:\FD; a root ("\", "C:\") keeps its separator.
    const size_t root = drive ? 3 : 1;
    if (len > root && (dos_dir[len - 1] == '\\' || dos_dir[len - 1] == '/')) --len;
    dos_dir[len] = '\0';
    return posix_host_path(dos_dir, host_dir, DOS_HOST_PATH_SIZE) == 0;
}

// Notes the directory's identity, so that a later deletion can tell it from
// another one put in its place. `fd` may be an O_PATH descriptor.
bool note_directory(DosFindData* f, int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    f->found.directory_device = st.st_dev;
    f->found.directory_inode = st.st_ino;
    return true;
}

int scan_next(DosFindData* f) {
    FindState* s = static_cast<FindState*>(f->state);
    if (!s || s->dir.fd < 0) return no_match(f, DOSERR_NO_MORE_FILES);
    unsigned char type = DT_UNKNOWN;
    int error = 0;
    while (const char* name = dir_read_next(&s->dir, &type, &error)) {
        if (name[0] == '.') continue;  // hidden on the host, and "." and ".."
        if (!name_fits_dos_paths(name)) continue;
        // Directories, devices, FIFOs and sockets are passed over unread;
        // links and unknown types are decided by stat after the name matched.
        if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) continue;
        if (!wild_matches(&s->pattern, name)) continue;
        struct stat st;
        if (fstatat(s->dir.fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        fill(f, name, st);
        return 0;
    }
    return no_match(f, DOSERR_NO_MORE_FILES);
}

// A name without wildcards that exists as written is the one match, found
// without reading the directory (which then needs no read permission).
bool found_directly(DosFindData* f, const char* host_dir, const char* file) {
    if (wild_has_wildcards(file) || file[0] == '.' || !name_fits_dos_paths(file)) return false;
    const int dir = open(host_dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    struct stat st;
    const bool found = note_directory(f, dir) && fstatat(dir, file, &st, 0) == 0 && S_ISREG(st.st_mode);
    close(dir);
    if (found) fill(f, file, st);
    return found;
}

}  // namespace

int dos_find_first(const char* pattern, DosFindData* f) {
    f->state = nullptr;
    f->found.name[0] = '\0';
    const char* file = nullptr;
    if (!resolve_directory(pattern, &file, f->found.directory)) return no_match(f, DOSERR_NO_MORE_FILES);

    FindState* s = reinterpret_cast<FindState*>(f->state_space);
    s->dir.fd = -1;
    f->state = s;
    if (wild_compile(file, &s->pattern) != 0) return no_match(f, DOSERR_NO_MORE_FILES);

    // Otherwise (another letter case, a name cut to 8.3, a directory of that
    // name) the scan below decides.
    if (found_directly(f, f->found.directory, file)) return 0;

    if (dir_read_open(&s->dir, f->found.directory) != 0 || !note_directory(f, s->dir.fd))
        return no_match(f, DOSERR_NO_MORE_FILES);
    return scan_next(f);
}

int dos_find_next(DosFindData* f) { return scan_next(f); }

void dos_find_close(DosFindData* f) { close_state(f); }

// One scan of a directory for several patterns.

namespace {

struct ScanState {
    int path_fd;            // the directory, for the direct lookups; -1 when none
    bool readable;          // path_fd can be listed itself (else it is an O_PATH one)
    DirRead dir;            // the listing, opened when a pattern needs it
    bool listed;            // the listing has begun
    unsigned patterns;      // in use
    uint32_t literal;       // patterns without wildcards, to look up directly first
    uint32_t listing;       // patterns the listing serves
    unsigned next_literal;  // the next pattern to look up directly
    WildPattern pattern[DOS_SCAN_PATTERNS];
    char host_name[DOS_HOST_NAME_SIZE];
};
static_assert(sizeof(ScanState) <= DOS_SCAN_STATE_SIZE, "the scan state must fit DosScan");
static_assert(alignof(ScanState) <= 8, "the scan state space is 8-aligned");

ScanState* scan_state(DosScan* s) { return static_cast<ScanState*>(s->state); }

void deliver(ScanState* st, DosScanMatch* m, const char* name, const struct stat& info, uint32_t bits) {
    std::snprintf(st->host_name, sizeof st->host_name, "%s", name);
    std::snprintf(m->name, sizeof m->name, "%s", name);
    if (wild_is_83(m->name)) dos_strupr(m->name);
    m->time = stamp_of(info);
    m->size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(info.st_size);
    m->patterns = bits;
    m->host_name = st->host_name;
}

// A pattern without wildcards that names a file as written has that one
// match; the others go to the listing.
bool next_direct(ScanState* st, DosScanMatch* m) {
    while (st->next_literal < st->patterns) {
        const unsigned i = st->next_literal++;
        if (!(st->literal & (1u << i))) continue;
        const char* file = st->pattern[i].text;
        struct stat info;
        if (st->path_fd >= 0 && fstatat(st->path_fd, file, &info, 0) == 0 && S_ISREG(info.st_mode)) {
            st->listing &= ~(1u << i);
            deliver(st, m, file, info, 1u << i);
            return true;
        }
    }
    return false;
}

bool same_directory(const DosFoundEntry& noted, int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && info.st_dev == noted.directory_device && info.st_ino == noted.directory_inode;
}

bool next_listed(DosScan* s, ScanState* st, DosScanMatch* m) {
    if (!st->listing) return false;
    if (!st->listed) {
        st->listed = true;
        if (st->readable) {
            // Listed through the descriptor the lookups used: one open.
            st->dir.fd = st->path_fd;
            st->dir.next = st->dir.end = 0;
            st->path_fd = -1;
        } else {
            // A directory put in place of the one looked at lists nothing.
            if (dir_read_open(&st->dir, s->directory.directory) != 0) return false;
            if (!same_directory(s->directory, st->dir.fd)) {
                dir_read_close(&st->dir);
                return false;
            }
        }
    }
    unsigned char type = DT_UNKNOWN;
    int error = 0;
    while (const char* name = dir_read_next(&st->dir, &type, &error)) {
        if (name[0] == '.') continue;  // hidden on the host, and "." and ".."
        if (!name_fits_dos_paths(name)) continue;
        if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) continue;
        WildName prepared;
        wild_prepare(name, &prepared);
        uint32_t bits = 0;
        for (uint32_t left = st->listing; left; left &= left - 1) {
            const unsigned i = static_cast<unsigned>(__builtin_ctz(left));
            if (wild_matches_name(&st->pattern[i], &prepared)) bits |= 1u << i;
        }
        if (!bits) continue;
        struct stat info;
        if (fstatat(st->dir.fd, name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
        deliver(st, m, name, info, bits);
        return true;
    }
    dir_read_close(&st->dir);
    return false;
}

}  // namespace

int dos_scan_open(const char* dos_directory, DosScan* s) {
    s->state = nullptr;
    s->directory.name[0] = '\0';
    ScanState* st = reinterpret_cast<ScanState*>(s->state_space);
    st->path_fd = -1;
    st->dir.fd = -1;
    st->listed = false;
    st->patterns = 0;
    st->literal = st->listing = 0;
    st->next_literal = 0;
    s->state = st;
    const char* file = nullptr;
    if (!resolve_directory(dos_directory, &file, s->directory.directory) || *file) return -1;
    // Opened for reading, so that the listing needs no second open; a
    // directory that may not be read still lets names be looked up in it.
    st->readable = true;
    st->path_fd = open(s->directory.directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (st->path_fd < 0) {
        st->readable = false;
        st->path_fd = open(s->directory.directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (st->path_fd < 0) return -1;
    struct stat info;
    if (fstat(st->path_fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
        close(st->path_fd);
        st->path_fd = -1;
        return -1;
    }
    s->directory.directory_device = info.st_dev;
    s->directory.directory_inode = info.st_ino;
    return 0;
}

int dos_scan_add(DosScan* s, const char* name_pattern) {
    ScanState* st = scan_state(s);
    if (!st || st->patterns >= DOS_SCAN_PATTERNS) return -1;
    const unsigned i = st->patterns++;
    if (wild_compile(name_pattern, &st->pattern[i]) != 0) return static_cast<int>(i);  // matches nothing
    const bool direct = !wild_has_wildcards(name_pattern) && name_pattern[0] != '.' && name_fits_dos_paths(name_pattern);
    if (direct) st->literal |= 1u << i;
    st->listing |= 1u << i;
    return static_cast<int>(i);
}

int dos_scan_next(DosScan* s, DosScanMatch* m) {
    ScanState* st = scan_state(s);
    if (!st || (st->path_fd < 0 && st->dir.fd < 0)) return -1;
    if (next_direct(st, m) || next_listed(s, st, m)) return 0;
    return -1;
}

void dos_scan_close(DosScan* s) {
    ScanState* st = scan_state(s);
    if (!st) return;
    dir_read_close(&st->dir);
    if (st->path_fd >= 0) close(st->path_fd);
    st->path_fd = -1;
    s->state = nullptr;
}

void dos_scan_entry(const DosScan* s, const DosScanMatch* m, DosFoundEntry* out) {
    std::memcpy(out->directory, s->directory.directory, sizeof out->directory);
    out->directory_device = s->directory.directory_device;
    out->directory_inode = s->directory.directory_inode;
    std::snprintf(out->name, sizeof out->name, "%s", m->host_name);
}

