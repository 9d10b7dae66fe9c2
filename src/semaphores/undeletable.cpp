#include "semaphores/undeletable.h"

namespace {

// An entry is what the platform takes for the same entry, not its path.
struct Undeletable {
    DosFoundEntry entry;
    bool seen;
};

Undeletable table[UNDELETABLE_LIMIT];
int used = 0;

bool same(const Undeletable& u, const DosFoundEntry* e) { return dos_same_entry(&u.entry, e); }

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
    u.entry = *entry;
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
