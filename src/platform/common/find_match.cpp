#include "platform/common/find_match.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/dos_case.h"
#include "platform/common/dos_error.h"
#include "platform/common/give_back.h"
#include "platform/common/taken_name.h"
#include "platform/common/text_copy.h"
#include "platform/common/wildcard.h"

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

// One pattern of a scan and what the scan knows of it.
struct ScanPattern {
    WildPattern wild;
    bool literal;          // no wildcards: looked up directly first
    bool listing;          // the listing serves it
    bool exact_asked;      // matched from the listing: its name as written was looked up
    bool exact_there;      // and found
    unsigned next_of_key;  // the next pattern of its first character (see KeyIndex)
};

// Many patterns: each name is tried only against the patterns that begin
// with its first character and those that begin with a wildcard (most
// settings' names begin with a letter, and most names of a directory with
// another). From the heap at the listing's start; without it, every pattern
// is tried.
enum : unsigned { KEY_INDEX_FROM = DOS_SCAN_INLINE_PATTERNS, NO_PATTERN = ~0u, KEY_ANY = 256 };
struct KeyIndex {
    unsigned first[KEY_ANY + 1];  // by first character; KEY_ANY: those beginning with a wildcard
};

// The patterns of one scan and how far it has got. The first patterns have
// their room here; more take room from the heap, given back at the close.
struct ScanState {
    bool opened;            // the directory was found
    bool listed;            // the listing has begun
    bool started;           // the first match was asked for
    bool from_listing;      // the literal patterns are matched from the listing, not looked up
    unsigned patterns;      // in use
    unsigned room;          // of `pattern` (and 64 to a word of `bits`)
    unsigned next_literal;  // the next pattern to look up directly
    unsigned listing;       // patterns the listing serves
    unsigned wild;          // of them, those with wildcards
    ScanPattern* pattern;
    uint64_t* bits;   // the last match's patterns
    KeyIndex* index;  // null: every pattern is tried
    ScanPattern inline_pattern[DOS_SCAN_INLINE_PATTERNS];
    uint64_t inline_bits[(DOS_SCAN_INLINE_PATTERNS + 63) / 64];
    char host_name[DOS_HOST_NAME_SIZE];  // the last match's, which DosScanMatch points to
    FindListingSpace listing_space;
};
static_assert(sizeof(ScanState) <= DOS_SCAN_STATE_SIZE, "the scan state must fit DosScan");
static_assert(alignof(ScanState) <= 8, "the scan state space is 8-aligned");

unsigned words_for(unsigned patterns) { return (patterns + 63) / 64; }

FindListing* listing_of(FindListingSpace* space) { return reinterpret_cast<FindListing*>(space->bytes); }
ScanState* scan_state(const DosScan* s) { return static_cast<ScanState*>(s->state); }

// Room for one more pattern: twice as much as before once the inline room
// is full. False when the heap has none.
bool grow(ScanState* st) {
    if (st->patterns < st->room) return true;
    const unsigned room = st->room * 2;
    auto* pattern = static_cast<ScanPattern*>(std::malloc(sizeof(ScanPattern) * room));
    auto* bits = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * words_for(room)));
    if (!pattern || !bits) {
        std::free(pattern);
        std::free(bits);
        return false;
    }
    std::memcpy(pattern, st->pattern, sizeof(ScanPattern) * st->patterns);
    if (st->pattern != st->inline_pattern) {
        std::free(st->pattern);
        std::free(st->bits);
    }
    st->pattern = pattern;
    st->bits = bits;
    st->room = room;
    return true;
}

void clear_bits(ScanState* st) { std::memset(st->bits, 0, sizeof(uint64_t) * words_for(st->patterns)); }
void set_bit(ScanState* st, unsigned i) { st->bits[i / 64] |= uint64_t{1} << (i % 64); }
void clear_bit(ScanState* st, unsigned i) { st->bits[i / 64] &= ~(uint64_t{1} << (i % 64)); }

uint32_t size32(uint64_t size) { return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size); }

// An 8.3 name is reported as DOS reports it, upper-cased; a long name as the
// host has it.
void dos_name(const char* host_name, char (&out)[256]) {
    text_copy(out, sizeof out, host_name);
    if (wild_is_83(out)) dos_strupr(out);
}

// A literal pattern matched from the listing keeps what its look-up would
// have found: a file of that very spelling is its one match; other
// spellings match only when there is none (asked once a scan, and only
// when such a name comes). False when no pattern is left.
bool literal_rules(ScanState* st, FindListing* l, const char* name) {
    bool any = false;
    for (unsigned w = 0; w < words_for(st->patterns); ++w)
        for (uint64_t left = st->bits[w]; left; left &= left - 1) {
            const unsigned i = w * 64 + static_cast<unsigned>(__builtin_ctzll(left));
            ScanPattern& p = st->pattern[i];
            if (!p.literal || std::strcmp(name, p.wild.text) == 0) {
                any = true;
                continue;
            }
            if (!p.exact_asked) {
                p.exact_asked = true;
                DosRawEntry probe;
                probe.name = p.wild.text;
                probe.attributes = 0;
                p.exact_there = find_listing_settle(l, &probe) && find_ordinary(probe.attributes);
            }
            if (p.exact_there)
                clear_bit(st, i);
            else
                any = true;
        }
    return any;
}

// The next entry of the listing that is an ordinary file, not a take's
// hidden name, and DOS can name: its name put in its 8.3 form; false at the
// end of the listing. `give_back_in` when the listing is a scan's of that
// directory.
bool next_candidate(FindListing* l, DosRawEntry* e, WildName* prepared, const DosFoundEntry* give_back_in) {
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
        wild_prepare(e->name, prepared);
        return true;
    }
    return false;
}

// The next ordinary file of the listing that `pattern` matches; false at
// the end of the listing.
bool next_listed(FindListing* l, const WildPattern* pattern, DosRawEntry* e) {
    WildName prepared;
    while (next_candidate(l, e, &prepared, nullptr)) {
        if (!wild_matches_name(pattern, &prepared) || !find_name_allowed(e->name)) continue;
        if (find_listing_settle(l, e) && find_ordinary(e->attributes)) return true;
    }
    return false;
}

// The next ordinary file of a scan's listing that some of the patterns the
// listing serves match: their bits in st->bits; false at the end.
// The index of the patterns the listing serves, when there are many.
void index_patterns(ScanState* st) {
    if (st->listing < KEY_INDEX_FROM) return;
    st->index = static_cast<KeyIndex*>(std::malloc(sizeof(KeyIndex)));
    if (!st->index) return;
    for (unsigned& f : st->index->first) f = NO_PATTERN;
    for (unsigned i = st->patterns; i-- > 0;) {
        ScanPattern& p = st->pattern[i];
        if (!p.listing) continue;
        const int key = wild_pattern_key(&p.wild);
        unsigned& first = st->index->first[key < 0 ? KEY_ANY : static_cast<unsigned>(key)];
        p.next_of_key = first;
        first = i;
    }
}

bool try_patterns(ScanState* st, const WildName& prepared, unsigned from) {
    bool any = false;
    for (unsigned i = from; i != NO_PATTERN; i = st->pattern[i].next_of_key)
        if (st->pattern[i].listing && wild_matches_name(&st->pattern[i].wild, &prepared)) {
            set_bit(st, i);
            any = true;
        }
    return any;
}

// Whether some of the patterns the listing serves match: their bits set.
bool match_patterns(ScanState* st, const WildName& prepared) {
    clear_bits(st);
    if (st->index) {
        const bool keyed = try_patterns(st, prepared, st->index->first[wild_name_key(&prepared)]);
        return try_patterns(st, prepared, st->index->first[KEY_ANY]) || keyed;
    }
    bool any = false;
    for (unsigned i = 0; i < st->patterns; ++i) {
        const ScanPattern& p = st->pattern[i];
        if (p.listing && wild_matches_name(&p.wild, &prepared)) {
            set_bit(st, i);
            any = true;
        }
    }
    return any;
}

// The next ordinary file of a scan's listing that some of the patterns the
// listing serves match: their bits in st->bits; false at the end.
bool next_scanned(ScanState* st, FindListing* l, DosRawEntry* e, const DosFoundEntry* directory) {
    WildName prepared;
    while (next_candidate(l, e, &prepared, directory)) {
        if (!match_patterns(st, prepared) || !find_name_allowed(e->name)) continue;
        if (st->from_listing && !literal_rules(st, l, e->name)) continue;
        if (find_listing_settle(l, e) && find_ordinary(e->attributes)) return true;
    }
    return false;
}

// The host's own spelling goes with the DOS name, for the deletion of
// exactly this entry.
void fill(const DosRawEntry& e, DosFindData* f) {
    text_copy(f->found.name, sizeof f->found.name, e.name);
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
    if (!s || !next_listed(listing_of(&s->listing), &s->pattern, &e)) return no_match(f);
    fill(e, f);
    return 0;
}

void deliver(ScanState* st, const DosRawEntry& e, DosScanMatch* m) {
    text_copy(st->host_name, sizeof st->host_name, e.name);
    dos_name(e.name, m->name);
    m->time = find_dos_stamp(e.time);
    m->size = size32(e.size);
    m->patterns = st->bits;
    m->pattern_count = st->patterns;
    m->host_name = st->host_name;
}

// A pattern without wildcards that names a file as written has that one
// match; the others go to the listing.
bool next_direct(ScanState* st, DosScanMatch* m) {
    while (st->next_literal < st->patterns) {
        const unsigned i = st->next_literal++;
        ScanPattern& p = st->pattern[i];
        if (!p.literal) continue;
        DosRawEntry e;
        if (!find_look_up(listing_of(&st->listing_space), p.wild.text, &e)) continue;
        p.listing = false;
        --st->listing;
        clear_bits(st);
        set_bit(st, i);
        deliver(st, e, m);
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
    FindListing* l = listing_of(&st->listing_space);
    find_listing_reset(l);
    st->opened = st->listed = st->started = st->from_listing = false;
    st->patterns = 0;
    st->room = DOS_SCAN_INLINE_PATTERNS;
    st->next_literal = st->listing = st->wild = 0;
    st->pattern = st->inline_pattern;
    st->bits = st->inline_bits;
    st->index = nullptr;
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
    if (!st || !grow(st)) return -1;
    const unsigned i = st->patterns++;
    ScanPattern& p = st->pattern[i];
    p.literal = p.listing = p.exact_asked = p.exact_there = false;
    p.next_of_key = NO_PATTERN;
    if (wild_compile(name_pattern, &p.wild) != 0) return static_cast<int>(i);  // matches nothing
    p.literal = !wild_has_wildcards(name_pattern) && find_name_allowed(name_pattern);
    p.listing = true;
    ++st->listing;
    if (!p.literal) ++st->wild;
    return static_cast<int>(i);
}

int dos_scan_next(DosScan* s, DosScanMatch* m) {
    ScanState* st = scan_state(s);
    if (!st || !st->opened) return -1;
    FindListing* l = listing_of(&st->listing_space);
    if (!st->started) {
        // A pattern with wildcards has the directory listed anyway: the
        // literal ones are then matched in the same pass.
        st->started = true;
        st->from_listing = st->wild != 0 && find_scan_lists_all(l);
        if (st->from_listing) st->next_literal = st->patterns;
    }
    if (next_direct(st, m)) return 0;
    if (!st->listing) return -1;
    if (!st->listed) {
        st->listed = true;
        if (!find_listing_begin(l, s->directory)) return -1;
        index_patterns(st);
    }
    DosRawEntry e;
    if (next_scanned(st, l, &e, &s->directory)) {
        deliver(st, e, m);
        return 0;
    }
    find_listing_end(l);
    return -1;
}

void dos_scan_close(DosScan* s) {
    ScanState* st = scan_state(s);
    if (!st) return;
    find_listing_close(listing_of(&st->listing_space));
    if (st->pattern != st->inline_pattern) {
        std::free(st->pattern);
        std::free(st->bits);
    }
    std::free(st->index);
    st->index = nullptr;
    st->pattern = st->inline_pattern;
    st->bits = st->inline_bits;
    s->state = nullptr;
}

int dos_scan_match_next(const DosScanMatch* m, int after) {
    unsigned i = static_cast<unsigned>(after + 1);
    while (i < m->pattern_count) {
        const uint64_t word = m->patterns[i / 64] >> (i % 64);
        if (word) return static_cast<int>(i + static_cast<unsigned>(__builtin_ctzll(word)));
        i = (i / 64 + 1) * 64;
    }
    return -1;
}

void dos_scan_entry(const DosScan* s, const DosScanMatch* m, DosFoundEntry* out) {
    std::memcpy(out->directory, s->directory.directory, sizeof out->directory);
    out->directory_device = s->directory.directory_device;
    out->directory_inode = s->directory.directory_inode;
    text_copy(out->name, sizeof out->name, m->host_name);
}
