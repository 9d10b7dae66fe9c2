// What each platform gives the directory search of dos_find.h
// (platform/common/find_match.cpp): its listing of a directory and the
// attributes of an entry, its OS calls; the rules are the common part's.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/common/dos_found_entry.h"
#include "platform/common/dos_path_split.h"

// The DOS attribute bits a search tells by (hosts that keep such bits keep
// them at the same places).
enum : uint32_t { DOS_ATTR_HIDDEN = 0x02, DOS_ATTR_SYSTEM = 0x04, DOS_ATTR_DIRECTORY = 0x10, DOS_ATTR_DEVICE = 0x40 };

// An entry as the host listed or looked it up.
struct DosRawEntry {
    const char* name;     // the host's own spelling, valid until the listing moves on
    uint32_t attributes;  // DOS_ATTR_* as far as the host told them (other bits are the host's)
    int64_t time;         // last write: local time counted as UTC, in seconds
    uint64_t size;
};

// The platform's listing of one directory: its own structure, kept in a
// search's or a scan's state, in FIND_LISTING_ROOM bytes aligned to 8.
struct FindListing;
enum : size_t { FIND_LISTING_ROOM = 33600 };

// In the order a search uses them:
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
// Gives a take's leftover, listed just now, back under its original name in
// the listed directory (`directory`, as located and opened): renamed back
// unless an entry of that name exists now, else removed; only an ordinary
// file or a link. The name was read from the disk: the platform touches no
// other entry than those two names in that very directory.
void find_give_back(FindListing* l, const DosFoundEntry& directory, const char* hidden, const char* original);
