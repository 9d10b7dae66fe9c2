// The stub's directory listing: no directory is found, so every search and
// scan finds nothing.
#include "platform/common/dos_found_entry.h"
#include "platform/host_find.h"

// Answers each lookup, listing and scan step with false and writes nothing to the entries passed
// in, so their contents after a call are whatever the caller put there. The listing keeps no
// state, so these calls have no required order and nothing to release.
struct FindListing {
    int unused;
};
// A port that adds fields beyond this room stops at compile time.
static_assert(sizeof(FindListing) <= FIND_LISTING_ROOM, "the listing fits the search's state");

void find_listing_reset(FindListing*) {}
bool find_listing_locate(FindListing*, const char*, const DosPathParts&, DosFoundEntry*) { return false; }
bool find_first_look_up(FindListing*, DosFoundEntry*, const char*, DosRawEntry*) { return false; }
bool find_first_list(FindListing*, DosFoundEntry*) { return false; }
bool find_scan_open(FindListing*, DosFoundEntry*) { return false; }
bool find_scan_lists_all(const FindListing*) { return false; }
bool find_look_up(FindListing*, const char*, DosRawEntry*) { return false; }
bool find_listing_begin(FindListing*, const DosFoundEntry&) { return false; }
bool find_listing_next(FindListing*, DosRawEntry*) { return false; }
bool find_listing_settle(FindListing*, DosRawEntry*) { return false; }
void find_listing_end(FindListing*) {}
void find_listing_close(FindListing*) {}
bool find_name_usable(const char*) { return true; }
void find_give_back(FindListing*, const DosFoundEntry&, const char*, const char*) {}
