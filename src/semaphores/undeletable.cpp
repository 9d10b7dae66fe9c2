#include "semaphores/undeletable.h"

namespace {

// An entry is what the platform takes for the same entry, not its path.
struct Undeletable {
    DosFoundEntry entry;
    uint32_t time, size;  // as the last try found it
    uint32_t tried;
    bool seen;
};

Undeletable table[UNDELETABLE_LIMIT];
int used = 0;

Undeletable* find(const DosFoundEntry* e) {
    for (int i = 0; i < used; ++i)
        if (dos_same_entry(&table[i].entry, e)) return &table[i];
    return nullptr;
}

}  // namespace

bool undeletable_known(const DosFoundEntry* entry) {
    Undeletable* u = find(entry);
    if (!u) return false;
    u->seen = true;
    return true;
}

// A full table keeps what it has: a further undeletable file is then
// reported, and tried, at every scan that finds it, which is noisy but
// never ends a start on it.
void undeletable_add(const DosFoundEntry* entry, uint32_t time, uint32_t size, uint32_t now) {
    if (undeletable_known(entry) || used == UNDELETABLE_LIMIT) return;
    table[used++] = Undeletable{*entry, time, size, now, true};
}

// A clock set back before the last try counts as time passed.
bool undeletable_retry_due(const DosFoundEntry* entry, uint32_t time, uint32_t size, uint32_t now) {
    Undeletable* u = find(entry);
    if (!u) return true;
    u->seen = true;
    if (u->time == time && u->size == size && now >= u->tried && now - u->tried < UNDELETABLE_RETRY_S) return false;
    u->time = time;
    u->size = size;
    u->tried = now;
    return true;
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
