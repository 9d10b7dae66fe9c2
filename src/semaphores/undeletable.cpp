#include "semaphores/undeletable.h"

#include <cstring>

namespace {

// An entry is its name in its directory (device and inode), not the
// directory's path: two paths to one directory name the same file.
struct Undeletable {
    uint64_t device;
    uint64_t inode;
    char name[DOS_HOST_NAME_SIZE];
    bool seen;
};

Undeletable table[UNDELETABLE_LIMIT];
int used = 0;

bool same(const Undeletable& u, const DosFoundEntry* e) {
    return u.device == e->directory_device && u.inode == e->directory_inode && std::strcmp(u.name, e->name) == 0;
}

}  // namespace

bool undeletable_known(const DosFoundEntry* entry) {
    for (int i = 0; i < used; ++i)
        if (same(table[i], entry)) return table[i].seen = true;
    return false;
}

// A full table keeps what it has: a further undeletable file is then
// reported, and tried, at every scan that finds it, which is noisy but
// never ends a start on it.
void undeletable_add(const DosFoundEntry* entry) {
    if (undeletable_known(entry) || used == UNDELETABLE_LIMIT) return;
    Undeletable& u = table[used++];
    u.device = entry->directory_device;
    u.inode = entry->directory_inode;
    std::memcpy(u.name, entry->name, sizeof u.name);
    u.seen = true;
}

void undeletable_scan_begin() {
    for (int i = 0; i < used; ++i) table[i].seen = false;
}

// A file that went away is forgotten: a new file of that name (written
// again, or the old one removed by hand) is taken like any other.
void undeletable_scan_end() {
    int kept = 0;
    for (int i = 0; i < used; ++i)
        if (table[i].seen) table[kept++] = table[i];
    used = kept;
}

void undeletable_reset() { used = 0; }
