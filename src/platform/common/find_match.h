// The directory search (dos_find_* and dos_scan_*), the same on every host:
// which entries a search reports, which patterns a name matches, and how a
// match is reported. Each platform gives its listing of a directory and the
// attributes of an entry (platform/host_find.h); the rules are in
// find_match.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/common/dos_find.h"
#include "platform/host_find.h"

// The range a DOS time stamp can hold within the 32-bit time scale:
// 1980-01-01 00:00:00 up to the last even second before the scale ends.
const int64_t DOS_STAMP_FIRST = 315532800;
const int64_t DOS_STAMP_LAST = 0xFFFFFFFE;

// A host time stamp (local time counted as UTC) as DOS keeps it: even
// seconds, within the stamp range.
uint32_t find_dos_stamp(int64_t time);

// Search attribute 0: an ordinary file, read-only or not; no directory,
// device, hidden or system file.
bool find_ordinary(uint32_t attributes);

// The rule of every platform: a name holding "\\", "/" or ":" splits into a
// directory or a drive (on Windows also a stream) when written back into a
// path, whoever wrote it (a POSIX program, a share); nor is a take's hidden
// name one, nor may the platform's reasons hold. The name tried as written and every listed one pass it.
bool find_name_allowed(const char* name);
