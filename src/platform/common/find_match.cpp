#include "platform/common/find_match.h"

#include <cstdio>
#include <cstring>

#include "platform/common/give_back.h"
#include "platform/common/taken_name.h"
#include "platform/common/wildcard.h"
#include "platform/dos_case.h"
#include "platform/dos_error.h"

namespace {

struct FindListingSpace {
    alignas(8) unsigned char bytes[FIND_LISTING_ROOM];
};

struct FindState {
    WildPattern pattern;
    FindListingSpace listing;
};
static_assert(sizeof(FindState) <= DOS_FIND_STATE_SIZE, "the search state must fit DosFindData");
static_assert(alignof(FindState) <= 8, "the search state space is 8-aligned");

// The patterns of one scan and how far it has got.
struct ScanState {
    bool opened;            // the directory was found
    bool listed;            // the listing has begun
    unsigned patterns;      // in use
    uint32_t literal;       // patterns without wildcards, looked up directly first
    uint32_t listing_bits;  // patterns the listing serves
    unsigned next_literal;  // the next pattern to look up directly
    bool started;           // the first match was asked for
    bool from_listing;      // the literal patterns are matched from the listing, not looked up
    uint32_t exact_asked;   // literal patterns whose name as written was looked up
    uint32_t exact_there;   // and found
    WildPattern pattern[DOS_SCAN_PATTERNS];
    char host_name[DOS_HOST_NAME_SIZE];  // the last match's, which DosScanMatch points to
    FindListingSpace listing;
};
static_assert(sizeof(ScanState) <= DOS_SCAN_STATE_SIZE, "the scan state must fit DosScan");
static_assert(alignof(ScanState) <= 8, "the scan state space is 8-aligned");

FindListing* listing_of(FindListingSpace* space) { return reinterpret_cast<FindListing*>(space->bytes); }
ScanState* scan_state(const DosScan* s) { return static_cast<ScanState*>(s->state); }

uint32_t size32(uint64_t size) { return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size); }

// An 8.3 name is reported as DOS reports it, upper-cased; a long name as the
// host has it.
void dos_name(const char* host_name, char (&out)[256]) {
    std::snprintf(out, sizeof out, "%s", host_name);
    if (wild_is_83(out)) dos_strupr(out);
}

// A literal pattern matched from the listing keeps what its look-up would
// have found: a file of that very spelling is its one match; other
// spellings match only when there is none (asked once a scan, and only
// when such a name comes).
uint32_t literal_rules(ScanState* st, FindListing* l, const char* name, uint32_t bits) {
    for (uint32_t left = bits & st->literal; left; left &= left - 1) {
        const unsigned i = static_cast<unsigned>(__builtin_ctz(left));
        const uint32_t bit = 1u << i;
        if (std::strcmp(name, st->pattern[i].text) == 0) continue;
        if (!(st->exact_asked & bit)) {
            st->exact_asked |= bit;
            DosRawEntry probe;
            probe.name = st->pattern[i].text;
            probe.attributes = 0;
            if (find_listing_settle(l, &probe) && find_ordinary(probe.attributes)) st->exact_there |= bit;
        }
        if (st->exact_there & bit) bits &= ~bit;
    }
    return bits;
}

// The next ordinary file of the listing that some of the `wanted` patterns
// match (bit i: patterns[i]): their bits, or 0 at the end of the listing.
// `scan` is given when literal patterns are matched from the listing;
// `give_back_in` when the listing is a scan's of that directory.
uint32_t next_listed(FindListing* l, const WildPattern* patterns, uint32_t wanted, DosRawEntry* e,
                     ScanState* scan = nullptr, const DosFoundEntry* give_back_in = nullptr) {
    while (find_listing_next(l, e)) {
        // A take's hidden name is never reported, whatever its attributes
        // (a POSIX program on a share sets no hidden one). A scan gives the
        // leftovers of this machine's takes cut short back as it passes
        // them: a name it lists anyway, and the file is found under its
        // name by this listing when it still comes, else by the next scan.
        if (taken_name_prefixed(e->name)) {
            if (give_back_in && !(e->attributes & DOS_ATTR_DIRECTORY)) give_back_listed(l, *give_back_in, e->name);
            continue;
        }
        // Names first: only the entries that a pattern matches cost the host
        // a question about their attributes.
        if (!find_ordinary(e->attributes)) continue;
        WildName prepared;
        wild_prepare(e->name, &prepared);
        uint32_t bits = 0;
        for (uint32_t left = wanted; left; left &= left - 1) {
            const unsigned i = static_cast<unsigned>(__builtin_ctz(left));
            if (wild_matches_name(&patterns[i], &prepared)) bits |= 1u << i;
        }
        if (!bits || !find_name_allowed(e->name)) continue;
        if (scan && !(bits = literal_rules(scan, l, e->name, bits))) continue;
        if (find_listing_settle(l, e) && find_ordinary(e->attributes)) return bits;
    }
    return 0;
}

// The host's own spelling goes with the DOS name, for the deletion of
// exactly this entry.
void fill(const DosRawEntry& e, DosFindData* f) {
    std::snprintf(f->found.name, sizeof f->found.name, "%s", e.name);
    dos_name(e.name, f->name);
    f->time = find_dos_stamp(e.time);
    f->size = size32(e.size);
}

void close_search(DosFindData* f) {
    FindState* s = static_cast<FindState*>(f->state);
    if (!s) return;
    find_listing_close(listing_of(&s->listing));
    f->state = nullptr;
}

int no_match(DosFindData* f) {
    close_search(f);
    f->found.name[0] = '\0';
    dos_error_number = dos_error_translate(DOSERR_NO_MORE_FILES);
    return -1;
}

int search_next(DosFindData* f) {
    FindState* s = static_cast<FindState*>(f->state);
    DosRawEntry e;
    if (!s || !next_listed(listing_of(&s->listing), &s->pattern, 1, &e)) return no_match(f);
    fill(e, f);
    return 0;
}

void deliver(ScanState* st, const DosRawEntry& e, uint32_t bits, DosScanMatch* m) {
    std::snprintf(st->host_name, sizeof st->host_name, "%s", e.name);
    dos_name(e.name, m->name);
    m->time = find_dos_stamp(e.time);
    m->size = size32(e.size);
    m->patterns = bits;
    m->host_name = st->host_name;
}

// A pattern without wildcards that names a file as written has that one
// match; the others go to the listing.
bool next_direct(ScanState* st, DosScanMatch* m) {
    while (st->next_literal < st->patterns) {
        const unsigned i = st->next_literal++;
        if (!(st->literal & (1u << i))) continue;
        DosRawEntry e;
        if (!find_look_up(listing_of(&st->listing), st->pattern[i].text, &e)) continue;
        st->listing_bits &= ~(1u << i);
        deliver(st, e, 1u << i, m);
        return true;
    }
    return false;
}

}  // namespace

bool find_name_allowed(const char* name) {
    return !std::strpbrk(name, "\\/:") && !taken_name_prefixed(name) && find_name_usable(name);
}

uint32_t find_dos_stamp(int64_t time) {
    if (time < DOS_STAMP_FIRST) time = DOS_STAMP_FIRST;
    if (time > DOS_STAMP_LAST) time = DOS_STAMP_LAST;
    return static_cast<uint32_t>(time) & ~1u;
}

bool find_ordinary(uint32_t attributes) {
    return !(attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_DEVICE | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM));
}

int dos_find_first(const char* pattern, DosFindData* f) {
    f->state = nullptr;
    f->found.name[0] = '\0';
    FindState* s = reinterpret_cast<FindState*>(f->state_space);
    FindListing* l = listing_of(&s->listing);
    find_listing_reset(l);
    const DosPathParts parts = dos_path_split(pattern);
    const char* file = pattern + parts.name_offset;
    if (!find_listing_locate(l, pattern, parts, &f->found)) return no_match(f);
    f->state = s;
    if (wild_compile(file, &s->pattern) != 0) return no_match(f);

    // A name without wildcards that the host finds as written is the one
    // match, found without listing the directory (which then needs no read
    // permission). Otherwise (another letter case, a name cut to 8.3, a
    // directory of that name) the listing decides.
    DosRawEntry e;
    if (!wild_has_wildcards(file) && find_name_allowed(file) && find_first_look_up(l, &f->found, file, &e) &&
        wild_matches(&s->pattern, e.name)) {
        fill(e, f);
        close_search(f);
        return 0;
    }
    if (!find_first_list(l, &f->found)) return no_match(f);
    return search_next(f);
}

int dos_find_next(DosFindData* f) { return search_next(f); }

void dos_find_close(DosFindData* f) { close_search(f); }

int dos_scan_open(const char* dos_directory, DosScan* s) {
    s->state = nullptr;
    s->directory.name[0] = '\0';
    ScanState* st = reinterpret_cast<ScanState*>(s->state_space);
    FindListing* l = listing_of(&st->listing);
    find_listing_reset(l);
    st->opened = st->listed = false;
    st->patterns = 0;
    st->literal = st->listing_bits = 0;
    st->next_literal = 0;
    st->started = st->from_listing = false;
    st->exact_asked = st->exact_there = 0;
    s->state = st;
    const DosPathParts parts = dos_path_split(dos_directory);
    if (!find_listing_locate(l, dos_directory, parts, &s->directory) || parts.name_length ||
        !find_scan_open(l, &s->directory))
        return -1;
    st->opened = true;
    return 0;
}

int dos_scan_add(DosScan* s, const char* name_pattern) {
    ScanState* st = scan_state(s);
    if (!st || st->patterns >= DOS_SCAN_PATTERNS) return -1;
    const unsigned i = st->patterns++;
    if (wild_compile(name_pattern, &st->pattern[i]) != 0) return static_cast<int>(i);  // matches nothing
    if (!wild_has_wildcards(name_pattern) && find_name_allowed(name_pattern)) st->literal |= 1u << i;
    st->listing_bits |= 1u << i;
    return static_cast<int>(i);
}

int dos_scan_next(DosScan* s, DosScanMatch* m) {
    ScanState* st = scan_state(s);
    if (!st || !st->opened) return -1;
    FindListing* l = listing_of(&st->listing);
    if (!st->started) {
        // A pattern with wildcards has the directory listed anyway: the
        // literal ones are then matched in the same pass.
        st->started = true;
        st->from_listing = (st->listing_bits & ~st->literal) != 0 && find_scan_lists_all(l);
        if (st->from_listing) st->next_literal = st->patterns;
    }
    if (next_direct(st, m)) return 0;
    if (!st->listing_bits) return -1;
    if (!st->listed) {
        st->listed = true;
        if (!find_listing_begin(l, s->directory)) return -1;
    }
    DosRawEntry e;
    if (const uint32_t bits =
            next_listed(l, st->pattern, st->listing_bits, &e, st->from_listing ? st : nullptr, &s->directory)) {
        deliver(st, e, bits, m);
        return 0;
    }
    find_listing_end(l);
    return -1;
}

void dos_scan_close(DosScan* s) {
    ScanState* st = scan_state(s);
    if (!st) return;
    find_listing_close(listing_of(&st->listing));
    s->state = nullptr;
}

void dos_scan_entry(const DosScan* s, const DosScanMatch* m, DosFoundEntry* out) {
    std::memcpy(out->directory, s->directory.directory, sizeof out->directory);
    out->directory_device = s->directory.directory_device;
    out->directory_inode = s->directory.directory_inode;
    std::snprintf(out->name, sizeof out->name, "%s", m->host_name);
}
