// Directory search on a POSIX host. A semaphore directory may hold a great
// many files on a shared disk, so a scan reads the directory once, raw, and
// the attributes of matching names only are asked for.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/common/find_match.h"
#include "platform/posix/fs/dir_read.h"
#include "platform/posix/fs/dos_path.h"
#include "platform/posix/fs/file_identity.h"
#include "platform/posix/fs/give_back.h"
#include "platform/posix/fs/missing_dirs.h"

struct FindListing {
    int path_fd;    // the directory, for the lookups by name; -1 when none
    bool readable;  // path_fd can be listed itself (else it is an O_PATH one)
    // The located directory is the one resolved before (or the path as
    // written), not asked about: its open tells. Until that open, the DOS
    // path it came from (its first dos_length bytes).
    bool guessed;
    const char* dos_path;
    size_t dos_length;
    MissingLook look;                    // what was noted of the directory as missing
    char missing_key[MISSING_KEY_SIZE];  // its key there ("": none)
    DirRead dir;                         // the listing; closed when none
};
static_assert(sizeof(FindListing) <= FIND_LISTING_ROOM, "the listing must fit its room");
static_assert(alignof(FindListing) <= 8, "the listing's room is 8-aligned");

namespace {

// Last write in the program's time scale: local time counted as UTC, as the
// clock is read.
int64_t local_time_of(const struct stat& st) {
    const time_t t = st.st_mtime;
    struct tm local;
    return localtime_r(&t, &local) ? static_cast<int64_t>(timegm(&local)) : static_cast<int64_t>(t);
}

// The entry `name` of the directory `dir_fd` when it is (or leads to) an
// ordinary file.
bool stat_entry(int dir_fd, const char* name, DosRawEntry* e) {
    struct stat st;
    if (fstatat(dir_fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return false;
    e->name = name;
    e->attributes = 0;
    e->time = local_time_of(st);
    e->size = static_cast<uint64_t>(st.st_size);
    return true;
}

// What the listing's d_type tells: directories, devices, FIFOs and sockets
// are passed over unread; links and unknown types are decided by stat after
// the name matched.
uint32_t listed_attributes(unsigned char type) {
    if (type == DT_REG || type == DT_LNK || type == DT_UNKNOWN) return 0;
    return type == DT_DIR ? DOS_ATTR_DIRECTORY : DOS_ATTR_DEVICE;
}

// The DOS directory of the search (`len` bytes of `dos_path`), as a path.
bool dos_directory(const char* dos_path, size_t len, const DosPathParts& parts, char* out, size_t size) {
    if (len >= size) return false;
    std::memcpy(out, dos_path, len);
    // "C:\FD\" names the directory C:\FD; a root ("\", "C:\") keeps its separator.
    const size_t root = parts.drive_length + 1;
    if (len > root && dos_path_ends_in_separator(out, len)) --len;
    out[len] = '\0';
    return true;
}

// After the guessed directory was not there to open: the full resolution,
// once; false when it finds nothing else to try.
bool resolve_again(FindListing* l, DosFoundEntry* found) {
    const int open_errno = errno;
    if (!l->guessed || (open_errno != ENOENT && open_errno != ENOTDIR)) return false;
    l->guessed = false;
    char dos_dir[DOS_HOST_PATH_SIZE], tried[sizeof found->directory];
    const DosPathParts parts = dos_path_split(l->dos_path);
    if (!dos_directory(l->dos_path, l->dos_length, parts, dos_dir, sizeof dos_dir)) return false;
    std::memcpy(tried, found->directory, sizeof tried);
    return posix_host_path_after_open(dos_dir, open_errno, found->directory, sizeof found->directory) == 0 &&
           std::strcmp(tried, found->directory) != 0;
}

// errno, when it fails, is the last open's.
int open_located(FindListing* l, DosFoundEntry* found, int flags) {
    int fd = open(found->directory, flags);
    if (fd >= 0) return fd;
    int err = errno;
    if (resolve_again(l, found)) {
        fd = open(found->directory, flags);
        if (fd < 0) err = errno;
    }
    if (fd < 0) errno = err;
    return fd;
}

// The located directory could not be opened (errno tells why): noted when
// it is not there, so that the next search asks one question.
void not_opened(FindListing* l, const DosFoundEntry* found) {
    if (l->missing_key[0] && (errno == ENOENT || errno == ENOTDIR))
        missing_note(l->missing_key, l->look, found->directory);
}

void opened(const FindListing* l) {
    if (l->missing_key[0]) missing_there(l->missing_key);
}

}  // namespace

void find_listing_reset(FindListing* l) {
    l->path_fd = -1;
    l->readable = false;
    l->guessed = false;
    l->dos_path = nullptr;
    l->dos_length = 0;
    l->look.slot = -1;
    l->missing_key[0] = '\0';
    l->dir.fd = -1;
    l->dir.next = l->dir.end = 0;
}

// A directory resolved before is used as it stands: before its open a scan
// asks the disk only whether the spelling as written of a component kept
// in another is there now (which a resolution anew would take), and only
// that, or an open that finds it gone, resolves the path anew.
bool find_listing_locate(FindListing* l, const char* dos_path, const DosPathParts& parts, DosFoundEntry* found) {
    char dos_dir[DOS_HOST_PATH_SIZE];
    if (!dos_directory(dos_path, parts.name_offset, parts, dos_dir, sizeof dos_dir)) return false;
    // A directory found missing before, and nothing changed where it would
    // be; known by its literal host form, which holds the drive's directory.
    l->missing_key[0] = '\0';
    if (posix_host_path_literal(dos_dir, l->missing_key, sizeof l->missing_key) != 0) l->missing_key[0] = '\0';
    if (l->missing_key[0] && missing_still(l->missing_key, &l->look)) return false;
    l->dos_path = dos_path;
    l->dos_length = parts.name_offset;
    l->guessed = posix_host_path_guess(dos_dir, found->directory, sizeof found->directory) == 0;
    return l->guessed || posix_host_path(dos_dir, found->directory, sizeof found->directory) == 0;
}

bool find_first_look_up(FindListing* l, DosFoundEntry* found, const char* name, DosRawEntry* e) {
    const int dir = open_located(l, found, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        not_opened(l, found);
        return false;
    }
    opened(l);
    const bool there = posix_note_directory(dir, found) && stat_entry(dir, name, e);
    close(dir);
    return there;
}

bool find_first_list(FindListing* l, DosFoundEntry* found) {
    l->dir.next = l->dir.end = 0;
    l->dir.fd = open_located(l, found, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (l->dir.fd < 0) {
        not_opened(l, found);
        return false;
    }
    opened(l);
    dir_read_counted();
    return posix_note_directory(l->dir.fd, found);
}

bool find_scan_open(FindListing* l, DosFoundEntry* directory) {
    // Opened for reading, so that the listing needs no second open; a
    // directory that may not be read still lets names be looked up in it.
    l->readable = true;
    l->path_fd = open_located(l, directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (l->path_fd < 0 && errno != ENOENT && errno != ENOTDIR) {
        l->readable = false;
        l->path_fd = open_located(l, directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (l->path_fd < 0) {
        not_opened(l, directory);
        return false;
    }
    opened(l);
    if (!posix_note_directory(l->path_fd, directory)) {
        close(l->path_fd);
        l->path_fd = -1;
        return false;
    }
    return true;
}

bool find_scan_lists_all(const FindListing* l) { return l->readable; }

bool find_look_up(FindListing* l, const char* name, DosRawEntry* e) {
    return l->path_fd >= 0 && stat_entry(l->path_fd, name, e);
}

bool find_listing_begin(FindListing* l, const DosFoundEntry& directory) {
    if (l->readable) {
        // Listed through the descriptor the lookups used: one open.
        dir_read_counted();
        l->dir.fd = l->path_fd;
        l->dir.next = l->dir.end = 0;
        l->path_fd = -1;
        return true;
    }
    // A directory put in place of the one looked at lists nothing.
    if (dir_read_open(&l->dir, directory.directory) != 0) return false;
    if (!posix_is_noted_directory(l->dir.fd, directory)) {
        dir_read_close(&l->dir);
        return false;
    }
    return true;
}

bool find_listing_next(FindListing* l, DosRawEntry* e) {
    unsigned char type = DT_UNKNOWN;
    int error = 0;
    const char* name = dir_read_next(&l->dir, &type, &error);
    if (!name) return false;
    e->name = name;
    e->attributes = listed_attributes(type);
    return true;
}

bool find_listing_settle(FindListing* l, DosRawEntry* e) { return stat_entry(l->dir.fd, e->name, e); }

void find_listing_end(FindListing* l) { dir_read_close(&l->dir); }

void find_listing_close(FindListing* l) {
    dir_read_close(&l->dir);
    if (l->path_fd >= 0) close(l->path_fd);
    l->path_fd = -1;
}

// A name that starts with a dot is hidden on the host ("." and ".." too);
// separators and drive colons are the common rule's (find_match.cpp).
bool find_name_usable(const char* name) { return name[0] != '.'; }

// Through the listing's own descriptor: the directory listed is the one
// the names are given back in.
void find_give_back(FindListing* l, const DosFoundEntry&, const char* hidden, const char* original) {
    if (l->dir.fd >= 0) posix_give_back(l->dir.fd, hidden, original);
}
