// The host directories that DOS directories were found to be in another
// letter case: a large parent is listed once, not at every use. An entry
// stands until using it fails (the directory renamed or removed), or until
// a component kept in another spelling is there as written too, which a
// resolution anew would take (dos_path.cpp looks at each such component at
// every use); then the path is resolved anew.
//
// No lock: the program resolves paths on its one thread. A scan of a
// network disk runs in the helper, a process forked from the program
// (helper_process.h), with a copy of this cache that only its own thread
// uses; no signal handler resolves a path.
#pragma once
#include <cstddef>

// Copies the host path cached for the literal form `key` (root and
// components as written, one "/" between them) into `host`; false when
// there is none, or it does not fit.
bool dos_path_cache_find(const char* key, char* host, size_t size);
// Keeps `host` for `key`; a key or path too long for an entry is not kept.
void dos_path_cache_keep(const char* key, const char* host, size_t host_length);
// Forgets the entry of `key`.
void dos_path_cache_drop(const char* key);
