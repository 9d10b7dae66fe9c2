/*
 * Compares noted values without touching the disk: the directory's two numbers first, then the
 * exact name, so "A.TXT" and "a.txt" differ.
 */
#include "platform/common/dos_found_entry.h"

#include <cstring>

bool found_directory_is(const DosFoundEntry& found, uint64_t device, uint64_t inode) {
    return found.directory_device == device && found.directory_inode == inode;
}

bool dos_same_entry(const DosFoundEntry* a, const DosFoundEntry* b) {
    return found_directory_is(*a, b->directory_device, b->directory_inode) && std::strcmp(a->name, b->name) == 0;
}
