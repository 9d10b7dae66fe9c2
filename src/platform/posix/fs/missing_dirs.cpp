#include "platform/posix/fs/missing_dirs.h"

#include <time.h>

#include <cstring>

#include "platform/common/dos_found_entry.h"
#include "platform/posix/fs/file_identity.h"

namespace {

// A handful of directories is what a system watches.
enum { NOTES = 8 };
// How long before the look a change must have been for the times to tell
// every later one.
constexpr time_t SETTLED_S = 2;

struct Note {
    char key[MISSING_KEY_SIZE];  // empty: free
    char ancestor[DOS_HOST_PATH_SIZE];
    struct stat seen;
    bool trusted;
};

Note notes[NOTES];
unsigned next_free;
unsigned in_use;

int find(const char* key) {
    for (int i = 0; i < NOTES; ++i)
        if (notes[i].key[0] && std::strcmp(notes[i].key, key) == 0) return i;
    return -1;
}

void drop(int i) {
    notes[i].key[0] = '\0';
    --in_use;
}

bool same(const struct stat& a, const struct stat& b) {
    return posix_same_file(a, b) && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec && a.st_mode == b.st_mode;
}

// Changed too lately for its times to tell a change made since.
bool recent(const struct stat& st) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return st.st_mtim.tv_sec + SETTLED_S >= now.tv_sec || st.st_ctim.tv_sec + SETTLED_S >= now.tv_sec;
}

// The deepest directory of `host` that is there, and how it is.
bool deepest_there(const char* host, char* out, struct stat* st) {
    size_t n = std::strlen(host);
    if (n >= DOS_HOST_PATH_SIZE) return false;
    std::memcpy(out, host, n + 1);
    for (;;) {
        while (n > 1 && out[n - 1] == '/') out[--n] = '\0';
        char* slash = std::strrchr(out, '/');
        if (!slash) {
            // A relative path: the current directory is the last one.
            std::memcpy(out, ".", 2);
            return stat(out, st) == 0 && S_ISDIR(st->st_mode);
        }
        if (slash == out) {
            out[1] = '\0';
            return stat(out, st) == 0 && S_ISDIR(st->st_mode);
        }
        *slash = '\0';
        n = static_cast<size_t>(slash - out);
        if (stat(out, st) == 0) return S_ISDIR(st->st_mode);
    }
}

}  // namespace

bool missing_still(const char* key, MissingLook* look) {
    look->slot = -1;
    const int i = in_use ? find(key) : -1;
    bool still = false;
    if (i >= 0) {
        struct stat now;
        if (stat(notes[i].ancestor, &now) != 0) {
            drop(i);
        } else if (notes[i].trusted && same(now, notes[i].seen)) {
            still = true;
        } else {
            look->slot = i;
            look->before = now;
        }
    }
    return still;
}

void missing_note(const char* key, const MissingLook& look, const char* host) {
    const size_t length = std::strlen(key);
    if (length >= MISSING_KEY_SIZE) return;
    char ancestor[DOS_HOST_PATH_SIZE];
    struct stat st;
    if (!deepest_there(host, ancestor, &st)) return;
    int i = find(key);
    // Trusted when the directory was as it is now before the resolution began.
    const bool trusted = i >= 0 && look.slot == i && std::strcmp(notes[i].ancestor, ancestor) == 0 &&
                         same(look.before, st) && !recent(st);
    if (i < 0) {
        i = static_cast<int>(next_free);
        next_free = (next_free + 1) % NOTES;
        if (!notes[i].key[0]) ++in_use;
    }
    Note& n = notes[i];
    std::memcpy(n.key, key, length + 1);
    std::memcpy(n.ancestor, ancestor, sizeof ancestor);
    n.seen = st;
    n.trusted = trusted;
}

void missing_there(const char* key) {
    if (in_use) {
        const int i = find(key);
        if (i >= 0) drop(i);
    }
}
