// Directory search on Windows. The directory is listed by FindFirstFileEx
// and every name is matched by the same DOS wildcard rules as on every host
// (find_match.cpp): Windows' own matcher also matches the short aliases of
// long names (LONGNA~1.SEM), which DOS never had and the rules don't know.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/common/dos_calendar.h"
#include "platform/common/dos_case.h"
#include "platform/common/find_match.h"
#include "platform/win32/fs/file_identity.h"
#include "platform/win32/fs/give_back.h"
#include "platform/win32/fs/win32_path.h"

// The entries' paths start with the directory's prefix ("C:\FD\", "C:", or
// nothing for the current directory).
struct FindListing {
    HANDLE search;           // INVALID_HANDLE_VALUE once the listing ended (or never began)
    bool have;               // `entry` is the listing's first, not yet taken
    WIN32_FIND_DATAA entry;  // the last entry listed or looked up
    char prefix[DOS_HOST_PATH_SIZE];
};
static_assert(sizeof(FindListing) <= FIND_LISTING_ROOM, "the listing must fit its room");
static_assert(alignof(FindListing) <= 8, "the listing's room is 8-aligned");

namespace {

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

HANDLE list(const char* prefix, const char* what, WIN32_FIND_DATAA* entry) {
    char search_spec[DOS_HOST_PATH_SIZE + 8];
    const int n = std::snprintf(search_spec, sizeof search_spec, "%s%s", prefix, what);
    if (n < 0 || static_cast<size_t>(n) >= sizeof search_spec) return INVALID_HANDLE_VALUE;
    return FindFirstFileExA(search_spec, FindExInfoBasic, entry, FindExSearchNameMatch, nullptr,
                            FIND_FIRST_EX_LARGE_FETCH);
}

}  // namespace

void find_listing_reset(FindListing* l) {
    l->search = INVALID_HANDLE_VALUE;
    l->have = false;
    l->prefix[0] = '\0';
}

// The directory part is kept as the prefix of the entries' paths; its full
// path and identity are noted for the deletion of an entry.
bool find_listing_locate(FindListing* l, const char* dos_path, const DosPathParts& parts, DosFoundEntry* found) {
    const size_t len = parts.name_offset;
    if (len >= DOS_HOST_PATH_SIZE) return false;
    for (size_t i = 0; i < len; ++i) l->prefix[i] = dos_path[i] == '/' ? '\\' : dos_path[i];
    l->prefix[len] = '\0';
    const DWORD n = GetFullPathNameA(*l->prefix ? l->prefix : ".", sizeof found->directory, found->directory, nullptr);
    if (n == 0 || n >= sizeof found->directory) return false;
    return win32_directory_id(found->directory, &found->directory_device, &found->directory_inode);
}

bool find_first_look_up(FindListing* l, DosFoundEntry*, const char* name, DosRawEntry* e) {
    return find_look_up(l, name, e);
}

bool find_first_list(FindListing* l, DosFoundEntry*) {
    l->search = list(l->prefix, "*", &l->entry);
    l->have = l->search != INVALID_HANDLE_VALUE;
    return l->have;
}

bool find_scan_open(FindListing*, DosFoundEntry*) { return true; }  // located is opened

// Windows finds a name in any letter case: its own look-up decides.
bool find_scan_lists_all(const FindListing*) { return false; }

// Only what Windows finds by that very name counts, not what it finds by
// its short alias.
bool find_look_up(FindListing* l, const char* name, DosRawEntry* e) {
    const HANDLE direct = list(l->prefix, name, &l->entry);
    if (direct == INVALID_HANDLE_VALUE) return false;
    FindClose(direct);
    e->name = l->entry.cFileName;
    e->attributes = l->entry.dwFileAttributes;
    return dos_stricmp(e->name, name) == 0 && find_ordinary(e->attributes) && find_name_allowed(e->name) &&
           find_listing_settle(l, e) && find_ordinary(e->attributes);
}

bool find_listing_begin(FindListing* l, const DosFoundEntry& directory) {
    // A directory put in place of the one looked at lists nothing.
    uint64_t volume, index;
    if (!win32_directory_id(directory.directory, &volume, &index) || !found_directory_is(directory, volume, index))
        return false;
    return find_first_list(l, nullptr);
}

bool find_listing_next(FindListing* l, DosRawEntry* e) {
    if (l->search == INVALID_HANDLE_VALUE) return false;
    if (!l->have && !FindNextFileA(l->search, &l->entry)) return false;
    l->have = false;
    e->name = l->entry.cFileName;
    e->attributes = l->entry.dwFileAttributes;
    return true;
}

bool find_listing_settle(FindListing* l, DosRawEntry* e) {
    Attributes a = {l->entry.dwFileAttributes, l->entry.ftLastWriteTime,
                    (static_cast<uint64_t>(l->entry.nFileSizeHigh) << 32) | l->entry.nFileSizeLow};
    if ((a.flags & FILE_ATTRIBUTE_REPARSE_POINT) && !follow_link(l->prefix, e->name, &a)) return false;
    e->attributes = a.flags;
    e->time = stamp_of(a.written);
    e->size = a.size;
    return true;
}

void find_listing_end(FindListing* l) {
    if (l->search != INVALID_HANDLE_VALUE) FindClose(l->search);
    l->search = INVALID_HANDLE_VALUE;
    l->have = false;
}

void find_listing_close(FindListing* l) { find_listing_end(l); }

// A name that the ANSI code page could not hold comes with '?' in it, and
// Windows drops trailing dots and blanks from a path: such a name, written
// back into a path, names another file or none.
bool find_name_usable(const char* name) {
    const size_t n = std::strlen(name);
    return n > 0 && !std::strpbrk(name, "?*") && name[n - 1] != '.' && name[n - 1] != ' ';
}

// In the directory as located, by its full path: the deletion's way.
void find_give_back(FindListing*, const DosFoundEntry& directory, const char* hidden, const char* original) {
    win32_give_back(directory.directory, hidden, original);
}
