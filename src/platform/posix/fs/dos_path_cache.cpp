/*
 * Maps literal path keys to host paths in a fixed table searched linearly; a new key takes the
 * next slot in turn, whatever that slot held.
 */
#include "platform/posix/fs/dos_path_cache.h"

#include <cstring>

namespace {

// A handful of directories is what a system watches; short fixed entries,
// touched only when used, keep the memory small.
enum { ENTRIES = 8, TEXT = 512 };

struct Entry {
    char key[TEXT];
    char host[TEXT];  // empty: free
};

Entry entries[ENTRIES];
unsigned next_free;

Entry* find(const char* key) {
    for (Entry& e : entries)
        if (e.host[0] && std::strcmp(e.key, key) == 0) return &e;
    return nullptr;
}

}  // namespace

bool dos_path_cache_find(const char* key, char* host, size_t size) {
    const Entry* e = find(key);
    const size_t n = e ? std::strlen(e->host) : 0;
    const bool found = e && n < size;
    if (found) std::memcpy(host, e->host, n + 1);
    return found;
}

void dos_path_cache_keep(const char* key, const char* host, size_t host_length) {
    const size_t key_length = std::strlen(key);
    // At most 511 bytes fit beside the terminator; an empty host path would mark the entry free.
    if (key_length >= TEXT || host_length >= TEXT || host_length == 0) return;
    // Reusing the key's own entry keeps keys unique, so one drop forgets it.
    Entry* e = find(key);
    if (!e) {
        e = &entries[next_free];
        next_free = (next_free + 1) % ENTRIES;
    }
    std::memcpy(e->key, key, key_length + 1);
    // `host` need not be terminated at `host_length`.
    std::memcpy(e->host, host, host_length);
    e->host[host_length] = '\0';
}

void dos_path_cache_drop(const char* key) {
    if (Entry* e = find(key)) e->host[0] = '\0';
}
