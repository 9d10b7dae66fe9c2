// Directory search on Windows. The directory is listed by FindFirstFileEx
// and every name is matched here, by the same DOS wildcard rules as on every
// host: Windows' own matcher also matches the short aliases of long names
// (LONGNA~1.SEM), which DOS never had and the rules don't know.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/dos_case.h"
#include "platform/dos_error.h"
#include "platform/dos_find.h"
#include "platform/dos_time.h"
#include "platform/common/wildcard.h"
#include "platform/win32/fs/win32_path.h"

namespace {

// The range a DOS time stamp can hold within the 32-bit time scale:
// 1980-01-01 00:00:00 up to the last even second before the scale ends.
const uint32_t DOS_STAMP_FIRST = 315532800u;
const uint32_t DOS_STAMP_LAST = 0xFFFFFFFEu;

struct FindState {
    HANDLE search;  // INVALID_HANDLE_VALUE once the listing ended (or never began)
    WildPattern pattern;
    char prefix[DOS_HOST_PATH_SIZE];  // the pattern's directory part, to name an entry by
};
static_assert(sizeof(FindState) <= DOS_FIND_STATE_SIZE, "the search state must fit DosFindData");
static_assert(alignof(FindState) <= 8, "the search state space is 8-aligned");

void close_state(DosFindData* f) {
    FindState* s = static_cast<FindState*>(f->state);
    if (!s) return;
    if (s->search != INVALID_HANDLE_VALUE) FindClose(s->search);
    s->search = INVALID_HANDLE_VALUE;
    f->state = nullptr;
}

int no_match(DosFindData* f) {
    close_state(f);
    f->found.name[0] = '\0';
    dos_error_number = dos_error_translate(DOSERR_NO_MORE_FILES);
    return -1;
}

// A name that the ANSI code page could not hold comes with '?' in it, and
// Windows drops trailing dots and blanks from a path: such a name, written
// back into a path, names another file or none.
bool name_fits_paths(const char* name) {
    const size_t n = std::strlen(name);
    return n > 0 && !std::strpbrk(name, "?*") && name[n - 1] != '.' && name[n - 1] != ' ';
}

// Last write in the program's time scale, stored the DOS way: local time,
// even seconds, 1980 at the earliest.
uint32_t stamp_of(const FILETIME& written) {
    FILETIME local;
    WORD date, time;
    if (!FileTimeToLocalFileTime(&written, &local)) local = written;
    if (!FileTimeToDosDateTime(&local, &date, &time)) {
        // Outside DOS's years: the nearer end of them.
        SYSTEMTIME st;
        return FileTimeToSystemTime(&local, &st) && st.wYear >= 2000 ? DOS_STAMP_LAST : DOS_STAMP_FIRST;
    }
    if ((date >> 9) + 1980 > 2105) return DOS_STAMP_LAST;  // past the end of the 32-bit scale
    return dos_packed_to_time(date, time) & ~1u;
}

struct Attributes {
    DWORD flags;
    FILETIME written;
    uint64_t size;
};

// A link is found as what it leads to: an ordinary file, else nothing.
bool follow_link(const char* prefix, const char* name, Attributes* a) {
    char path[DOS_HOST_PATH_SIZE];
    const int n = std::snprintf(path, sizeof path, "%s%s", prefix, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return false;
    const HANDLE h = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok) return false;
    a->flags = info.dwFileAttributes;
    a->written = info.ftLastWriteTime;
    a->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

// Search attribute 0, as DOS applies it: ordinary files, read-only ones
// included; no directory, device, hidden or system file.
bool ordinary(DWORD flags) {
    return !(flags & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

// Takes the entry when it is a match; false to pass it over.
bool take(DosFindData* f, const WIN32_FIND_DATAA& entry) {
    FindState* s = static_cast<FindState*>(f->state);
    const char* name = entry.cFileName;
    if (!ordinary(entry.dwFileAttributes) || !name_fits_paths(name)) return false;
    if (!wild_matches(&s->pattern, name)) return false;
    Attributes a = {entry.dwFileAttributes, entry.ftLastWriteTime,
                    (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow};
    if ((a.flags & FILE_ATTRIBUTE_REPARSE_POINT) && (!follow_link(s->prefix, name, &a) || !ordinary(a.flags))) return false;

    // An 8.3 name is reported as DOS reports it, upper-cased; a long name as
    // Windows has it. Windows' own spelling goes with it, for the deletion
    // of exactly this entry.
    std::snprintf(f->found.name, sizeof f->found.name, "%s", name);
    std::snprintf(f->name, sizeof f->name, "%s", name);
    if (wild_is_83(f->name)) dos_strupr(f->name);
    f->time = stamp_of(a.written);
    f->size = a.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(a.size);
    return true;
}

int scan_next(DosFindData* f) {
    FindState* s = static_cast<FindState*>(f->state);
    if (!s || s->search == INVALID_HANDLE_VALUE) return no_match(f);
    WIN32_FIND_DATAA entry;
    while (FindNextFileA(s->search, &entry))
        if (take(f, entry)) return 0;
    return no_match(f);
}

// Splits a DOS pattern into its directory part, kept as the prefix of the
// entries' paths ("C:\FD\", "C:", or nothing for the current directory), and
// its file-name part.
bool split(const char* pattern, char* prefix, const char** file) {
    const char* name = pattern;
    for (const char* p = pattern; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    const bool drive = ((pattern[0] | 0x20) >= 'a' && (pattern[0] | 0x20) <= 'z') && pattern[1] == ':';
    if (name == pattern && drive) name = pattern + 2;
    *file = name;
    const size_t len = static_cast<size_t>(name - pattern);
    if (len >= DOS_HOST_PATH_SIZE) return false;
    for (size_t i = 0; i < len; ++i) prefix[i] = pattern[i] == '/' ? '\\' : pattern[i];
    prefix[len] = '\0';
    return true;
}

// The directory's full path and identity, for the deletion of an entry.
bool note_directory(DosFindData* f, const char* prefix) {
    const DWORD n = GetFullPathNameA(*prefix ? prefix : ".", sizeof f->found.directory, f->found.directory, nullptr);
    if (n == 0 || n >= sizeof f->found.directory) return false;
    return win32_directory_id(f->found.directory, &f->found.directory_device, &f->found.directory_inode);
}

HANDLE list(const char* prefix, const char* what, WIN32_FIND_DATAA* entry) {
    char search_spec[DOS_HOST_PATH_SIZE + 8];
    const int n = std::snprintf(search_spec, sizeof search_spec, "%s%s", prefix, what);
    if (n < 0 || static_cast<size_t>(n) >= sizeof search_spec) return INVALID_HANDLE_VALUE;
    return FindFirstFileExA(search_spec, FindExInfoBasic, entry, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
}

}  // namespace

int dos_find_first(const char* pattern, DosFindData* f) {
    f->state = nullptr;
    f->found.name[0] = '\0';
    FindState* s = reinterpret_cast<FindState*>(f->state_space);
    s->search = INVALID_HANDLE_VALUE;
    const char* file = nullptr;
    if (!split(pattern, s->prefix, &file)) return no_match(f);
    f->state = s;
    if (wild_compile(file, &s->pattern) != 0 || !note_directory(f, s->prefix)) return no_match(f);

    WIN32_FIND_DATAA entry;
    // A name without wildcards that Windows finds by that name (not by its
    // short alias) is the one match, found without listing the directory.
    // Otherwise (a directory of that name, a name cut to 8.3) the listing
    // decides.
    if (!wild_has_wildcards(file) && name_fits_paths(file)) {
        const HANDLE direct = list(s->prefix, file, &entry);
        if (direct != INVALID_HANDLE_VALUE) {
            FindClose(direct);
            if (dos_stricmp(entry.cFileName, file) == 0 && take(f, entry)) {
                close_state(f);
                return 0;
            }
        }
    }

    s->search = list(s->prefix, "*", &entry);
    if (s->search == INVALID_HANDLE_VALUE) return no_match(f);
    if (take(f, entry)) return 0;
    return scan_next(f);
}

int dos_find_next(DosFindData* f) { return scan_next(f); }

void dos_find_close(DosFindData* f) { close_state(f); }

// One scan of a directory for several patterns.

namespace {

struct ScanState {
    HANDLE search;          // the listing, begun when a pattern needs it
    bool opened;            // the directory was found
    bool listed;            // the listing has begun
    unsigned patterns;      // in use
    uint32_t literal;       // patterns without wildcards, looked up directly first
    uint32_t listing;       // patterns the listing serves
    unsigned next_literal;  // the next pattern to look up directly
    WildPattern pattern[DOS_SCAN_PATTERNS];
    char prefix[DOS_HOST_PATH_SIZE];
    char host_name[DOS_HOST_NAME_SIZE];
};
static_assert(sizeof(ScanState) <= DOS_SCAN_STATE_SIZE, "the scan state must fit DosScan");
static_assert(alignof(ScanState) <= 8, "the scan state space is 8-aligned");

ScanState* scan_state(DosScan* s) { return static_cast<ScanState*>(s->state); }

// The attributes of a listed entry that a pattern matched, links followed:
// false when it is no ordinary file.
bool entry_attributes(const char* prefix, const WIN32_FIND_DATAA& entry, Attributes* a) {
    *a = Attributes{entry.dwFileAttributes, entry.ftLastWriteTime,
                    (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow};
    if (!(a->flags & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    return follow_link(prefix, entry.cFileName, a) && ordinary(a->flags);
}

void deliver(ScanState* st, DosScanMatch* m, const char* name, const Attributes& a, uint32_t bits) {
    std::snprintf(st->host_name, sizeof st->host_name, "%s", name);
    std::snprintf(m->name, sizeof m->name, "%s", name);
    if (wild_is_83(m->name)) dos_strupr(m->name);
    m->time = stamp_of(a.written);
    m->size = a.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(a.size);
    m->patterns = bits;
    m->host_name = st->host_name;
}

// A pattern without wildcards that Windows finds by that very name has that
// one match; the others go to the listing.
bool next_direct(ScanState* st, DosScanMatch* m) {
    while (st->next_literal < st->patterns) {
        const unsigned i = st->next_literal++;
        if (!(st->literal & (1u << i))) continue;
        const char* file = st->pattern[i].text;
        WIN32_FIND_DATAA entry;
        const HANDLE direct = list(st->prefix, file, &entry);
        if (direct == INVALID_HANDLE_VALUE) continue;
        FindClose(direct);
        Attributes a;
        if (dos_stricmp(entry.cFileName, file) != 0 || !ordinary(entry.dwFileAttributes) ||
            !name_fits_paths(entry.cFileName) || !entry_attributes(st->prefix, entry, &a))
            continue;
        st->listing &= ~(1u << i);
        deliver(st, m, entry.cFileName, a, 1u << i);
        return true;
    }
    return false;
}

bool next_listed(DosScan* s, ScanState* st, DosScanMatch* m) {
    if (!st->listing) return false;
    WIN32_FIND_DATAA entry;
    bool have = false;
    if (!st->listed) {
        st->listed = true;
        // A directory put in place of the one looked at lists nothing.
        uint64_t volume, index;
        if (!win32_directory_id(s->directory.directory, &volume, &index) ||
            volume != s->directory.directory_device || index != s->directory.directory_inode)
            return false;
        st->search = list(st->prefix, "*", &entry);
        if (st->search == INVALID_HANDLE_VALUE) return false;
        have = true;
    }
    if (st->search == INVALID_HANDLE_VALUE) return false;
    for (;;) {
        if (!have && !FindNextFileA(st->search, &entry)) break;
        have = false;
        const char* name = entry.cFileName;
        if (!ordinary(entry.dwFileAttributes) || !name_fits_paths(name)) continue;
        WildName prepared;
        wild_prepare(name, &prepared);
        uint32_t bits = 0;
        for (unsigned i = 0; i < st->patterns; ++i)
            if ((st->listing & (1u << i)) && wild_matches_name(&st->pattern[i], &prepared)) bits |= 1u << i;
        Attributes a;
        if (!bits || !entry_attributes(st->prefix, entry, &a)) continue;
        deliver(st, m, name, a, bits);
        return true;
    }
    FindClose(st->search);
    st->search = INVALID_HANDLE_VALUE;
    return false;
}

}  // namespace

int dos_scan_open(const char* dos_directory, DosScan* s) {
    s->state = nullptr;
    s->directory.name[0] = '\0';
    ScanState* st = reinterpret_cast<ScanState*>(s->state_space);
    st->search = INVALID_HANDLE_VALUE;
    st->opened = false;
    st->listed = false;
    st->patterns = 0;
    st->literal = st->listing = 0;
    st->next_literal = 0;
    s->state = st;
    const char* file = nullptr;
    if (!split(dos_directory, st->prefix, &file) || *file) return -1;
    const DWORD n = GetFullPathNameA(*st->prefix ? st->prefix : ".", sizeof s->directory.directory,
                                     s->directory.directory, nullptr);
    if (n == 0 || n >= sizeof s->directory.directory) return -1;
    if (!win32_directory_id(s->directory.directory, &s->directory.directory_device, &s->directory.directory_inode))
        return -1;
    st->opened = true;
    return 0;
}

int dos_scan_add(DosScan* s, const char* name_pattern) {
    ScanState* st = scan_state(s);
    if (!st || st->patterns >= DOS_SCAN_PATTERNS) return -1;
    const unsigned i = st->patterns++;
    if (wild_compile(name_pattern, &st->pattern[i]) != 0) return static_cast<int>(i);  // matches nothing
    if (!wild_has_wildcards(name_pattern) && name_fits_paths(name_pattern)) st->literal |= 1u << i;
    st->listing |= 1u << i;
    return static_cast<int>(i);
}

int dos_scan_next(DosScan* s, DosScanMatch* m) {
    ScanState* st = scan_state(s);
    if (!st || !st->opened) return -1;
    if (next_direct(st, m) || next_listed(s, st, m)) return 0;
    return -1;
}

void dos_scan_close(DosScan* s) {
    ScanState* st = scan_state(s);
    if (!st) return;
    if (st->search != INVALID_HANDLE_VALUE) FindClose(st->search);
    st->search = INVALID_HANDLE_VALUE;
    s->state = nullptr;
}

void dos_scan_entry(const DosScan* s, const DosScanMatch* m, DosFoundEntry* out) {
    std::memcpy(out->directory, s->directory.directory, sizeof out->directory);
    out->directory_device = s->directory.directory_device;
    out->directory_inode = s->directory.directory_inode;
    std::snprintf(out->name, sizeof out->name, "%s", m->host_name);
}
