// A file's identity on Windows: its volume's serial number and its file
// index, which stay the same while the file does, whatever path leads to
// it, and which a found entry notes of its directory (DosFoundEntry).
#pragma once
#include <windows.h>

#include <cstdint>

#include "platform/common/dos_found_entry.h"

// Whether two files' information is of one file.
bool win32_same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b);
// The identity of a directory, which tells it from another one put in its
// place; false when `path` is no directory that can be opened.
bool win32_directory_id(const char* path, uint64_t* volume, uint64_t* index);
// Whether the directory open on `dir` is still the one `found` noted; false
// also when it can't be told.
bool win32_is_noted_directory(HANDLE dir, const DosFoundEntry& found);
