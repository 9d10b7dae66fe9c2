// Directories that a search found missing, so that the next search of one
// asks the disk one question instead of resolving the path anew (which,
// for a name in another letter case, lists the parent in full): whether the
// deepest directory on its way that is there has changed since. Any entry
// made, removed or renamed in it changes it (its modification and change
// times), and so does a directory put in its place or its permissions
// changed. A note is trusted only when that directory was looked at before
// the resolution that found the path missing, and had not been changed in
// the last seconds before (a change within the file system's time grain
// could leave the times as they were). Only the thread that resolves paths
// uses the notes, as dos_path_cache.h says.
#pragma once
#include <sys/stat.h>

#include <cstddef>

// The key of a directory: its literal host form (posix_host_path_literal).
enum { MISSING_KEY_SIZE = 512 };

// What a search knows of a noted directory before it resolves the path.
struct MissingLook {
    int slot;  // -1: no note
    struct stat before;
};

// True when the directory of `key` is still missing as noted, at the cost
// of one look-up; else the look, for missing_note.
bool missing_still(const char* key, MissingLook* look);
// The search found it missing; `host` is the host path as far as it
// resolved, the rest as written.
void missing_note(const char* key, const MissingLook& look, const char* host);
// The search found it there: no note.
void missing_there(const char* key);
