// The directory search (dos_find_* and dos_scan_*), the same on every host:
// which entries a search reports, which patterns a name matches, and how a
// match is reported. Each platform gives its listing of a directory and the
// attributes of an entry, over the functions below (its OS calls); the
// rules are in find_match.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/common/dos_path_split.h"
#include "platform/dos_find.h"

// The DOS attribute bits a search tells by, which are also Windows' own.
enum : uint32_t { DOS_ATTR_HIDDEN = 0x02, DOS_ATTR_SYSTEM = 0x04, DOS_ATTR_DIRECTORY = 0x10, DOS_ATTR_DEVICE = 0x40 };

// The range a DOS time stamp can hold within the 32-bit time scale:
// 1980-01-01 00:00:00 up to the last even second before the scale ends.
const int64_t DOS_STAMP_FIRST = 315532800;
const int64_t DOS_STAMP_LAST = 0xFFFFFFFE;

// An entry as the host listed or looked it up.
struct DosRawEntry {
    const char* name;     // the host's own spelling, valid until the listing moves on
    uint32_t attributes;  // DOS_ATTR_* as far as the host told them (other bits are the host's)
    int64_t time;         // last write: local time counted as UTC, in seconds
    uint64_t size;
};

// Search attribute 0: an ordinary file, read-only or not; no directory,
// device, hidden or system file.
bool find_ordinary(uint32_t attributes);

// The platform's listing of one directory: its own structure, kept in a
// search's or a scan's state, in FIND_LISTING_ROOM bytes aligned to 8.
struct FindListing;
enum : size_t { FIND_LISTING_ROOM = 32896 };

// Each platform's part, in the order a search uses it:
// Nothing open, nothing found.
void find_listing_reset(FindListing* l);
// The host directory of `dos_path`'s directory part, in found->directory; false when it does not resolve.
bool find_listing_locate(FindListing* l, const char* dos_path, const DosPathParts& parts, DosFoundEntry* found);
// A search's name without wildcards, looked up as written (the directory's identity noted); false when not there.
bool find_first_look_up(FindListing* l, DosFoundEntry* found, const char* name, DosRawEntry* e);
// Starts a search's listing of the located directory, its identity noted; false when it can't be read.
bool find_first_list(FindListing* l, DosFoundEntry* found);
// Opens the located directory for a scan, its identity noted; false when it is no directory.
bool find_scan_open(FindListing* l, DosFoundEntry* directory);
// Whether the opened directory's listing shows every name a look-up would find, as written (and
// find_listing_settle then asks about a name as written), so that it can stand in for the look-ups.
bool find_scan_lists_all(const FindListing* l);
// A scan's name without wildcards, looked up as written in the opened directory; false when not there.
bool find_look_up(FindListing* l, const char* name, DosRawEntry* e);
// Starts a scan's listing; false when the directory is no longer the one opened.
bool find_listing_begin(FindListing* l, const DosFoundEntry& directory);
// The next entry, its attributes as far as the listing tells them; false at the end (or when not listing).
bool find_listing_next(FindListing* l, DosRawEntry* e);
// A listed entry's attributes (links followed), time and size; false when it is gone.
bool find_listing_settle(FindListing* l, DosRawEntry* e);
// Ends the listing; may be called twice.
void find_listing_end(FindListing* l);
// Closes all that the listing holds open; may be called twice.
void find_listing_close(FindListing* l);
// False for a host name that, written back into a DOS path, names another
// file or none: the platform's own reasons (hidden, what its code page lacks).
bool find_name_usable(const char* name);
// The rule of every platform: a name holding "\\", "/" or ":" splits into a
// directory or a drive (on Windows also a stream) when written back into a
// path, whoever wrote it (a POSIX program, a share); nor may the platform's
// reasons hold. The name tried as written and every listed one pass it.
bool find_name_allowed(const char* name);
