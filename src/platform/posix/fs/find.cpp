// Directory search on a POSIX host. A semaphore directory may hold a great
// many files on a shared disk, so a scan reads the directory once, matches
// names first and asks for the attributes of matching names only.
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/dos_case.h"
#include "platform/dos_error.h"
#include "platform/dos_find.h"
#include "platform/posix/fs/dos_path.h"
#include "platform/posix/fs/wildcard.h"

namespace {

enum { HOST_PATH_SIZE = 4096 };

// The range a DOS time stamp can hold within the 32-bit time scale:
// 1980-01-01 00:00:00 up to the last even second before the scale ends.
const int64_t DOS_STAMP_FIRST = 315532800;
const int64_t DOS_STAMP_LAST = 0xFFFFFFFE;

struct FindState {
    DIR* dir;  // null once a name without wildcards was found directly
    WildPattern pattern;
};

void close_state(DosFindData* f) {
    FindState* s = static_cast<FindState*>(f->state);
    if (!s) return;
    if (s->dir) closedir(s->dir);
    delete s;
    f->state = nullptr;
}

int no_match(DosFindData* f, int dos_code) {
    close_state(f);
    dos_error_number = dos_error_translate(dos_code);
    return -1;
}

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
    // the host has it, so that it can be opened and deleted again.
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
    char dos_dir[HOST_PATH_SIZE];
    if (len >= sizeof dos_dir) return false;
    std::memcpy(dos_dir, pattern, len);
    // "C:\FD\" names the directory C:\FD; a root ("\", "C:\") keeps its separator.
    const size_t root = drive ? 3 : 1;
    if (len > root && (dos_dir[len - 1] == '\\' || dos_dir[len - 1] == '/')) --len;
    dos_dir[len] = '\0';
    return posix_host_path(dos_dir, host_dir, HOST_PATH_SIZE) == 0;
}

int scan_next(DosFindData* f) {
    FindState* s = static_cast<FindState*>(f->state);
    if (!s || !s->dir) return no_match(f, DOSERR_NO_MORE_FILES);
    while (const struct dirent* e = readdir(s->dir)) {
        const char* name = e->d_name;
        if (name[0] == '.') continue;  // hidden on the host, and "." and ".."
#ifdef _DIRENT_HAVE_D_TYPE
        // Directories, devices, FIFOs and sockets are passed over unread;
        // links and unknown types are decided by stat after the name matched.
        if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
#endif
        if (!wild_matches(&s->pattern, name)) continue;
        struct stat st;
        if (fstatat(dirfd(s->dir), name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        fill(f, name, st);
        return 0;
    }
    return no_match(f, DOSERR_NO_MORE_FILES);
}

}  // namespace

int dos_find_first(const char* pattern, DosFindData* f) {
    f->state = nullptr;
    const char* file = nullptr;
    char host_dir[HOST_PATH_SIZE];
    if (!resolve_directory(pattern, &file, host_dir)) return no_match(f, DOSERR_NO_MORE_FILES);

    FindState* s = new (std::nothrow) FindState;
    if (!s) return no_match(f, DOSERR_NO_MEMORY);
    s->dir = nullptr;
    f->state = s;
    if (wild_compile(file, &s->pattern) != 0) return no_match(f, DOSERR_NO_MORE_FILES);

    // A name without wildcards that exists as written is the one match, found
    // without reading the directory; otherwise (another letter case, a name
    // cut to 8.3, a directory of that name) the scan below decides.
    if (!wild_has_wildcards(file) && file[0] != '.') {
        char path[HOST_PATH_SIZE];
        const size_t dl = std::strlen(host_dir);
        const char* sep = dl && host_dir[dl - 1] == '/' ? "" : "/";
        struct stat st;
        const int n = std::snprintf(path, sizeof path, "%s%s%s", host_dir, sep, file);
        if (n > 0 && n < static_cast<int>(sizeof path) && stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
            fill(f, file, st);
            return 0;
        }
    }

    s->dir = opendir(host_dir);
    if (!s->dir) return no_match(f, DOSERR_NO_MORE_FILES);
    return scan_next(f);
}

int dos_find_next(DosFindData* f) { return scan_next(f); }

void dos_find_close(DosFindData* f) { close_state(f); }
