#include "platform/posix/fs/dos_path.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/common/dos_case.h"
#include "platform/common/dos_error.h"
#include "platform/common/dos_found_entry.h"
#include "platform/common/dos_path_split.h"
#include "platform/dos_env.h"
#include "platform/posix/fs/dir_read.h"
#include "platform/posix/fs/dos_errno.h"
#include "platform/posix/fs/dos_path_cache.h"

namespace {

bool exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

// Appends `len` bytes of `text` to the path in `out`; false when it does not fit.
bool append(char* out, size_t size, size_t* used, const char* text, size_t len) {
    if (*used + len >= size) return false;
    memcpy(out + *used, text, len);
    *used += len;
    out[*used] = '\0';
    return true;
}

// A directory that is not there, or that the program may not read, holds no
// entry for it; running out of descriptors or memory, or a failing disk, is
// no answer about the name.
bool no_such_entry(int err) {
    return err == ENOENT || err == ENOTDIR || err == EACCES || err == EPERM || err == ELOOP || err == ENAMETOOLONG;
}

// Finds the entry of `dir` whose name equals `name` (`len` bytes) in ASCII
// letter case only. Of several, the lowest by strcmp wins, so the choice
// does not depend on the order of the directory. 0 when found; ENOENT when
// there is none; else the errno that kept the directory from being read,
// which is reported as itself and not as a missing file.
int find_folded(const char* dir, const char* name, size_t len, char* found, size_t size, unsigned char* found_type) {
    DirRead d;
    if (const int err = dir_read_open(&d, *dir ? dir : ".")) return no_such_entry(err) ? ENOENT : err;
    bool any = false;
    unsigned char type;
    int err = 0;
    while (const char* e = dir_read_next(&d, &type, &err)) {
        if (strlen(e) != len || dos_strnicmp(e, name, static_cast<unsigned>(len)) != 0) continue;
        if (strlen(e) >= size) continue;
        if (any && strcmp(e, found) >= 0) continue;
        snprintf(found, size, "%s", e);
        *found_type = type;
        any = true;
    }
    dir_read_close(&d);
    if (any) return 0;
    return err && !no_such_entry(err) ? err : ENOENT;
}

// The component in lower case, where that is another spelling and there:
// the way names are written on this host, found without a listing of the
// directory (which can be large).
bool lower_case_there(char* host, size_t dir_end, const char* name, size_t len, unsigned char* type) {
    bool other = false;
    for (size_t i = 0; i < len; ++i) {
        const char c = name[i];
        other = other || (c >= 'A' && c <= 'Z');
        host[dir_end + i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    host[dir_end + len] = '\0';
    struct stat st;
    if (!other || lstat(host, &st) != 0) return false;
    *type = S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
    return true;
}

bool is_directory(const char* path) {
    struct stat st;
    return stat(*path ? path : ".", &st) == 0 && S_ISDIR(st.st_mode);
}

enum { KEY_SIZE = 512, STALE = -1 };

// One resolution on its way: the host path so far, and the path as written
// up to the same component, which is the cache's key.
struct Walk {
    char* host;
    size_t size;
    size_t used;
    char key[KEY_SIZE];
    size_t key_used;
    bool key_fits;
    bool guess;        // no question to the file system: the path as it is if all is there
    const char* gone;  // a host path just found missing (nullptr: none), not asked about again
    bool folded;       // a component so far was found in another case
    size_t keep_host;  // the longest such directory: its length in host and key (0: none)
    size_t keep_key;
};

bool there(const Walk* w, const char* host) {
    if (w->gone && strcmp(host, w->gone) == 0) return false;
    return exists(host);
}

// Adds a component as written to the key.
void key_add(Walk* w, size_t base, const char* name, size_t len) {
    if (!w->key_fits) return;
    const size_t slash = w->key_used > base ? 1 : 0;
    if (w->key_used + slash + len >= sizeof w->key) {
        w->key_fits = false;
        return;
    }
    if (slash) w->key[w->key_used++] = '/';
    memcpy(w->key + w->key_used, name, len);
    w->key_used += len;
    w->key[w->key_used] = '\0';
}

void keep_found(Walk* w) {
    if (!w->keep_host) return;
    w->key[w->keep_key] = '\0';
    dos_path_cache_keep(w->key, w->host, w->keep_host);
}

// Resolves the components from `p` on below w->host (w->used bytes): each
// as written, else in lower case, else in any letter case.
int walk_components(Walk* w, size_t base, const char* p) {
    char* host = w->host;
    const size_t size = w->size;
    while (*p) {
        const char* end = p;
        while (*end && !dos_path_is_separator(*end)) ++end;
        const size_t len = static_cast<size_t>(end - p);
        const char* next = end;
        while (dos_path_is_separator(*next)) ++next;
        const bool last = *next == '\0';
        key_add(w, base, p, len);

        const size_t dir_end = w->used;
        if (!append(host, size, &w->used, p, len)) return DOSERR_PATH_NOT_FOUND;
        bool directory = !last;
        if (!w->guess && !there(w, host)) {
            unsigned char type = DT_UNKNOWN;
            if (lower_case_there(host, dir_end, p, len, &type)) {
                w->folded = true;
                directory = directory || type == DT_DIR;
            } else {
                host[dir_end] = '\0';
                char found[256];
                const int err = len > 0 ? find_folded(host, p, len, found, sizeof found, &type) : ENOENT;
                if (err != 0) {
                    // Not there, or the directory can't be read (that error
                    // is the answer): the rest as written, for a caller that
                    // creates it.
                    const bool in_directory = is_directory(host);
                    w->used = dir_end;
                    for (const char* q = p; *q; ++q)
                        if (!append(host, size, &w->used, dos_path_is_separator(*q) ? "/" : q, 1)) break;
                    if (err != ENOENT) return posix_dos_code(err, nullptr);
                    return last && in_directory ? DOSERR_FILE_NOT_FOUND : DOSERR_PATH_NOT_FOUND;
                }
                w->used = dir_end;
                if (!append(host, size, &w->used, found, strlen(found))) return DOSERR_PATH_NOT_FOUND;
                w->folded = true;
                directory = directory || type == DT_DIR;
            }
        }
        if (directory && w->folded && w->key_fits) {
            w->keep_host = w->used;
            w->keep_key = w->key_used;
        }
        if (*end && !append(host, size, &w->used, "/", 1)) return DOSERR_PATH_NOT_FOUND;
        p = next;
    }
    return 0;
}

// Whether the directory kept for `key` is still the one a resolution anew
// would find: that takes a component as written first, so a kept component
// of another spelling holds only while the one as written is not there
// beside it (in the kept parent). One look-up for each such component, none
// for a component kept as written. Key and host share their root, the first
// `base` bytes, and then have as many components, one "/" between them.
bool still_found(const Walk* w, const char* key, const char* kept, size_t base) {
    char probe[2 * KEY_SIZE];
    const char* k = key + base;
    const char* h = kept + base;
    while (*k && *h) {
        const char* k_end = strchr(k, '/');
        const char* h_end = strchr(h, '/');
        if (!k_end) k_end = k + strlen(k);
        if (!h_end) h_end = h + strlen(h);
        const auto k_len = static_cast<size_t>(k_end - k);
        const auto parent = static_cast<size_t>(h - kept);
        if (k_len != static_cast<size_t>(h_end - h) || memcmp(k, h, k_len) != 0) {
            if (parent + k_len >= sizeof probe) return false;
            memcpy(probe, kept, parent);
            memcpy(probe + parent, k, k_len);
            probe[parent + k_len] = '\0';
            if (there(w, probe)) return false;
        }
        k = *k_end ? k_end + 1 : k_end;
        h = *h_end ? h_end + 1 : h_end;
    }
    return *k == '\0' && *h == '\0';
}

// The resolution from the longest directory of the path that was resolved
// before; STALE when there is none, when a resolution anew would find
// another, or when using it failed.
int from_cache(Walk* w, size_t base, const char* p) {
    char cached[KEY_SIZE];
    bool have = false;
    const char* after = nullptr;
    size_t cached_key = 0;
    bool separator = false;
    for (const char* q = p; *q;) {
        const char* end = q;
        while (*end && !dos_path_is_separator(*end)) ++end;
        key_add(w, base, q, static_cast<size_t>(end - q));
        if (!w->key_fits) break;
        if (dos_path_cache_find(w->key, cached, sizeof cached)) {
            have = true;
            cached_key = w->key_used;
            separator = *end != '\0';
            after = end;
        }
        q = end;
        while (dos_path_is_separator(*q)) ++q;
    }
    if (!have) return STALE;
    w->key_fits = true;
    w->key_used = cached_key;
    w->key[cached_key] = '\0';
    if (!still_found(w, w->key, cached, base)) {
        dos_path_cache_drop(w->key);
        return STALE;
    }
    w->used = 0;
    w->host[0] = '\0';
    if (!append(w->host, w->size, &w->used, cached, strlen(cached))) return STALE;
    if (separator && !append(w->host, w->size, &w->used, "/", 1)) return STALE;
    while (dos_path_is_separator(*after)) ++after;
    const int code = *after ? walk_components(w, base, after) : (w->guess || there(w, w->host) ? 0 : STALE);
    // A file missing from a directory that is there is an answer.
    if (code == 0 || code == DOSERR_FILE_NOT_FOUND) {
        keep_found(w);
        return code;
    }
    w->key[cached_key] = '\0';
    dos_path_cache_drop(w->key);
    return STALE;
}

// The root of `*p` into host: the drive's directory, "/", or nothing for a
// path below the current directory; *p moved past it. 0, or
// DOSERR_PATH_NOT_FOUND (host then holds the rest as written).
int root_of(const char** p, char* host, size_t size, size_t* used) {
    // The drive's directory is a host path and used as it is; C:NAME and
    // C:\NAME both start at it, as there is no current directory per drive.
    if (dos_path_has_drive(*p)) {
        char name[] = "TARVIK_DRIVE_?";
        name[sizeof name - 2] = dos_toupper((*p)[0]);
        const char* root = dos_getenv(name);
        *p += 2;
        if (!root || !*root) {
            snprintf(host, size, "%s", *p);
            return DOSERR_PATH_NOT_FOUND;
        }
        if (!append(host, size, used, root, strlen(root))) return DOSERR_PATH_NOT_FOUND;
        if (!dos_path_is_separator(host[*used - 1]) && !append(host, size, used, "/", 1)) return DOSERR_PATH_NOT_FOUND;
        while (dos_path_is_separator(**p)) ++*p;
    } else if (dos_path_is_separator(**p)) {
        append(host, size, used, "/", 1);
        while (dos_path_is_separator(**p)) ++*p;
    }
    return 0;
}

int resolve(const char* dos_path, char* host, size_t size, bool guess, const char* gone) {
    host[0] = '\0';
    size_t used = 0;
    const char* p = dos_path;
    const bool drive = dos_path_has_drive(p);
    if (const int code = root_of(&p, host, size, &used)) return code;
    const size_t base = used;

    Walk w;
    w.host = host;
    w.size = size;
    w.used = used;
    w.key_fits = base < sizeof w.key;
    w.key_used = w.key_fits ? base : 0;
    if (w.key_fits) {
        memcpy(w.key, host, base);
        w.key[base] = '\0';
    }
    w.guess = guess;
    w.gone = gone;
    w.folded = false;
    w.keep_host = w.keep_key = 0;
    // A file missing below a kept directory may still be there as written.
    char missing[DOS_HOST_PATH_SIZE];
    missing[0] = '\0';
    if (*p) {
        const int code = from_cache(&w, base, p);
        if (code == DOSERR_FILE_NOT_FOUND && w.used < sizeof missing)
            memcpy(missing, host, w.used + 1);
        else if (code != STALE)
            return code;
    }

    // The whole path with "/" separators; the usual case ends here, when it
    // exists as written.
    host[base] = '\0';
    used = base;
    for (const char* q = p; *q; ++q)
        if (!append(host, size, &used, dos_path_is_separator(*q) ? "/" : q, 1)) return DOSERR_PATH_NOT_FOUND;
    if (used == 0) return append(host, size, &used, ".", 1) ? 0 : DOSERR_PATH_NOT_FOUND;
    if (guess || there(&w, host)) return 0;
    if (missing[0]) {
        memcpy(host, missing, strlen(missing) + 1);
        return DOSERR_FILE_NOT_FOUND;
    }

    // Component by component, the directories found in another case kept.
    used = base;
    host[used] = '\0';
    // A missing drive directory fails the first component's search as well.
    if (drive && !*p && !is_directory(host)) return DOSERR_PATH_NOT_FOUND;
    w.used = used;
    w.key_fits = base < sizeof w.key;
    w.key_used = w.key_fits ? base : 0;
    if (w.key_fits) w.key[base] = '\0';
    w.folded = false;
    w.keep_host = w.keep_key = 0;
    const int code = walk_components(&w, base, p);
    keep_found(&w);
    return code;
}

}  // namespace

int posix_host_path(const char* dos_path, char* host, size_t size) {
    if (size == 0) return DOSERR_PATH_NOT_FOUND;
    return resolve(dos_path, host, size, false, nullptr);
}

int posix_host_path_after_open(const char* dos_path, int open_errno, char* host, size_t size) {
    if (size == 0) return DOSERR_PATH_NOT_FOUND;
    if (open_errno != ENOENT && open_errno != ENOTDIR) return resolve(dos_path, host, size, false, nullptr);
    char missing[DOS_HOST_PATH_SIZE];
    const size_t n = strlen(host);
    if (n >= sizeof missing) return resolve(dos_path, host, size, false, nullptr);
    memcpy(missing, host, n + 1);
    return resolve(dos_path, host, size, false, missing);
}

int posix_host_path_literal(const char* dos_path, char* host, size_t size) {
    if (size == 0) return DOSERR_PATH_NOT_FOUND;
    host[0] = '\0';
    size_t used = 0;
    const char* p = dos_path;
    if (const int code = root_of(&p, host, size, &used)) return code;
    const size_t base = used;
    while (*p) {
        const char* end = p;
        while (*end && !dos_path_is_separator(*end)) ++end;
        if (used > base && !append(host, size, &used, "/", 1)) return DOSERR_PATH_NOT_FOUND;
        if (!append(host, size, &used, p, static_cast<size_t>(end - p))) return DOSERR_PATH_NOT_FOUND;
        p = end;
        while (dos_path_is_separator(*p)) ++p;
    }
    if (used == 0 && !append(host, size, &used, ".", 1)) return DOSERR_PATH_NOT_FOUND;
    return 0;
}

int posix_host_path_guess(const char* dos_path, char* host, size_t size) {
    if (size == 0) return DOSERR_PATH_NOT_FOUND;
    return resolve(dos_path, host, size, true, nullptr);
}
