// A file's identity on POSIX: its device and inode, which stay the same
// while the file does, whatever names lead to it, and which a found entry
// notes of its directory (DosFoundEntry).
#pragma once
#include <sys/stat.h>

#include "platform/common/dos_found_entry.h"

// Whether two stats are of one file.
bool posix_same_file(const struct stat& a, const struct stat& b);
// Notes the identity of the directory open on `fd` (an O_PATH descriptor
// will do) in `found`; false when it is no directory.
bool posix_note_directory(int fd, DosFoundEntry* found);
// Whether the directory open on `fd` is still the one `found` noted; false
// also when it can't be told.
bool posix_is_noted_directory(int fd, const DosFoundEntry& found);
