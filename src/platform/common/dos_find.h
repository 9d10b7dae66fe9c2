// Directory search (find first / find next) with search attribute 0: ordinary
// files and links to them, read-only ones included. Names are matched by the
// DOS wildcard rules of wildcard.h, ASCII case ignored, on both platforms.
// Hidden: on POSIX names starting with ".", on Windows hidden and system
// files; Windows' short aliases (LONGNA~1) are never matched. A failure of any
// kind counts as no match. The state lives in DosFindData, not on the heap.
#pragma once
#include <cstdint>

#include "platform/common/dos_found_entry.h"

enum {
    DOS_FIND_STATE_SIZE = 33984,  // room for the larger platform's listing and the pattern
};

struct DosFindData {
    char name[256];  // 8.3 names upper-cased as DOS reports them; other host names as they are
    uint32_t time;   // last write, local time: even seconds, 1980 at the earliest
    uint32_t size;
    DosFoundEntry found;  // the entry behind `name`
    // Search state, owned by the platform: null once the search is closed.
    void* state;
    alignas(8) unsigned char state_space[DOS_FIND_STATE_SIZE];
};

// 0 when a match was found, else -1 (error number translated). After a -1
// the search is closed; dos_find_close ends it early and may be called twice.
// Host names that a DOS path could not name again are never reported (POSIX:
// holding "\" or ":"; Windows: "?" for a character the code page lacks, or a
// trailing dot or blank).
int dos_find_first(const char* pattern, DosFindData* f);
int dos_find_next(DosFindData* f);
void dos_find_close(DosFindData* f);

// One scan of one directory against several name patterns at once: the
// directory is read at most once, and each name is put into its 8.3 form once
// for all the patterns. A scan is never kept for another: what is on the
// disk is read anew each time. Each pattern finds what a search of its own
// (dos_find_first and dos_find_next) would find, in the same order: a name
// without wildcards that exists as written (POSIX: in that letter case) is its
// one match, found without reading the directory when no pattern with
// wildcards has it read anyway (POSIX: then it is matched in the listing).
// A scan holds as many patterns as it is given: room for the first
// DOS_SCAN_INLINE_PATTERNS is in DosScan, the rest is taken from the heap as
// they come and given back by dos_scan_close. No error number is set.
enum { DOS_SCAN_INLINE_PATTERNS = 8, DOS_SCAN_STATE_SIZE = 36864 };

struct DosScanMatch {
    char name[256];  // as DOS reports it (8.3 names upper-cased)
    uint32_t time;   // last write, as in DosFindData
    uint32_t size;
    // The patterns that match, as bits: pattern i is bit i % 64 of word
    // i / 64, for the `pattern_count` patterns of the scan; until the next call.
    const uint64_t* patterns;
    unsigned pattern_count;
    const char* host_name;  // the host's own spelling, until the next call
};

// The first pattern after `after` (-1: from the first) that the match has:
// its number, or -1 when none.
int dos_scan_match_next(const DosScanMatch* m, int after);
// Whether pattern i matches.
inline bool dos_scan_match_has(const DosScanMatch* m, unsigned i) {
    return i < m->pattern_count && ((m->patterns[i / 64] >> (i % 64)) & 1u) != 0;
}

struct DosScan {
    DosFoundEntry directory;  // the directory as found (its name part empty)
    void* state;              // owned by the platform; null when closed
    alignas(8) unsigned char state_space[DOS_SCAN_STATE_SIZE];
};

// Opens a scan of the directory part of a DOS path ("C:\FLAGS\", "D:", or
// "" for the current directory; anything after the last separator is refused).
// -1 when it names no directory: every pattern then finds nothing.
int dos_scan_open(const char* dos_directory, DosScan* s);
// Adds a name pattern (no directory part); its number (0 up), or -1 when
// the scan is closed or there is no memory for it. A pattern that can
// match nothing is accepted and matches nothing.
int dos_scan_add(DosScan* s, const char* name_pattern);
// The next ordinary file that some pattern matches: 0, or -1 at the end. The
// directly found names come first, then the listing in the host's order.
int dos_scan_next(DosScan* s, DosScanMatch* m);
void dos_scan_close(DosScan* s);
// The entry of a match, for the deletion of exactly that file.
void dos_scan_entry(const DosScan* s, const DosScanMatch* m, DosFoundEntry* out);
