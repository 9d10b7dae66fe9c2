#include "fdsys/fd_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/errors.h"
#include "fdsys/crc32.h"
#include "platform/common/dos_case.h"
#include "platform/common/dos_error.h"
#include "platform/common/dos_found_entry.h"
#include "platform/common/dos_path_split.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"

char system_dir[128];
char semaphore_dir[128];
const char FD_SETUP_NAME[] = "SETUP.FD";

namespace {

const int SETUP_OPEN = DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE;
// The error number of a missing file or directory.
const int MISSING = 2;

uint32_t le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Notes what the open of a place gave: a drive without its host directory
// is named, as the report names it.
int opened(FdSetupPlace* place, int h) {
    place->error = h < 0 ? dos_error_number : 0;
    place->lacking[0] = '\0';
    if (h < 0) {
        char host[DOS_HOST_PATH_SIZE];
        if (dos_host_path(place->path, host, sizeof host) == DOS_HOST_NO_DRIVE) {
            const size_t n = strnlen(host, sizeof place->lacking - 1);
            memcpy(place->lacking, host, n);
            place->lacking[n] = '\0';
        }
    }
    return h;
}

// Opens SETUP.FD in the directory named by FD; -1 when FD is not used or
// the open fails. An empty FD means the current directory, which the caller
// tries next anyway. A value that leaves no room in the 82-byte path for the
// separator and the name is not cut (that would name another directory):
// the current directory is tried instead.
int open_through_fd(FdSetupSearch* search) {
    const char* fd = dos_getenv("FD");
    search->fd_use = !fd ? FD_SETUP_FD_UNSET : !*fd ? FD_SETUP_FD_EMPTY : FD_SETUP_FD_USED;
    if (search->fd_use != FD_SETUP_FD_USED) return -1;
    FdSetupPlace& place = search->place[search->places];
    char* path = place.path;
    const size_t len = strlen(fd);
    const bool separated = dos_path_ends_in_separator(fd, len);
    if (len + (separated ? 0 : 1) + strlen(FD_SETUP_NAME) >= sizeof place.path) {
        search->fd_use = FD_SETUP_FD_TOO_LONG;
        return -1;
    }
    memcpy(path, fd, len + 1);
    dos_strupr(path);
    snprintf(path + len, sizeof place.path - len, "%s%s", separated ? "" : "\\", FD_SETUP_NAME);
    place.through_fd = true;
    ++search->places;
    return opened(&place, dos_open(path, SETUP_OPEN));
}

int open_here(FdSetupSearch* search) {
    FdSetupPlace& place = search->place[search->places++];
    memcpy(place.path, FD_SETUP_NAME, sizeof FD_SETUP_NAME);
    place.through_fd = false;
    return opened(&place, dos_open(FD_SETUP_NAME, SETUP_OPEN));
}

// The length of the NUL-terminated text at `offset`, looking no further
// than `limit` bytes (the start of the next field).
size_t field_length(const FdSetup* setup, unsigned offset, unsigned limit) {
    const void* nul = memchr(setup->bytes + offset, 0, limit);
    return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - (setup->bytes + offset)) : limit;
}

// Null, or what is wrong with the block.
const char* invalid(const FdSetup* setup) {
    const uint8_t* b = setup->bytes;
    if (memcmp(b + FD_OFS_FINGERPRINT, "KaRu", 5) != 0) return "Fingerprint missing or invalid";
    if (le16(b + FD_OFS_REVISION) != FD_REVISION) return "System file revision level mismatch";
    if (fd_crc32(0xFFFFFFFFu, FD_BODY_SIZE, b + FD_OFS_BODY) != le32(b + FD_OFS_BODY_CRC) ||
        fd_crc32(0xFFFFFFFFu, FD_OFS_FILE_CRC, b) != le32(b + FD_OFS_FILE_CRC))
        return "System data has been modified, run FDSETUP";
    // The directories become 128-byte prefixes. A longer one is refused
    // rather than cut, since a cut prefix names another directory.
    if (field_length(setup, FD_OFS_SYSTEM_DIR, FD_OFS_SEMAPHORE_DIR - FD_OFS_SYSTEM_DIR) >= sizeof system_dir)
        return "System directory longer than 127 characters";
    if (field_length(setup, FD_OFS_SEMAPHORE_DIR, FD_OFS_OPTIONS - FD_OFS_SEMAPHORE_DIR) >= sizeof semaphore_dir)
        return "Semaphore directory longer than 127 characters";
    return nullptr;
}

void copy_dir(char (&to)[128], const FdSetup* setup, unsigned offset) {
    const size_t n = field_length(setup, offset, sizeof to - 1);
    memcpy(to, setup->bytes + offset, n);
    to[n] = '\0';
}

}  // namespace

FdSetup* fd_setup_find(FdSetupSearch* search) {
    memset(search, 0, sizeof *search);
    int h = open_through_fd(search);
    // Only a file that isn't there (or a missing directory: both are error
    // 2 once translated) sends the search on to the current directory. One
    // that is there but can't be opened, held by the FD setup program while
    // it writes the file, or unreadable, is reported: a stale copy in the
    // current directory must not be taken for it.
    if (h < 0 && (search->places == 0 || dos_error_number == MISSING)) h = open_here(search);
    if (h < 0) {
        search->failure = FD_SETUP_NOT_OPENED;
        return nullptr;
    }

    // Cleared, so a short file leaves zeros behind its end; the checks then decide.
    FdSetup* setup = static_cast<FdSetup*>(calloc(1, sizeof(FdSetup)));
    if (!setup) {
        search->failure = FD_SETUP_NO_MEMORY;
        dos_close(h);
        return nullptr;
    }
    // A read that fails (a disk error) is reported as one, not as the
    // contents it left unread.
    const int got = dos_read(h, setup->bytes, sizeof setup->bytes);
    if (got < 0) {
        search->read_error = dos_error_number;
        search->failure = FD_SETUP_READ_ERROR;
        dos_close(h);
        free(setup);
        dos_error_number = search->read_error;
        return nullptr;
    }
    dos_close(h);

    search->reason = invalid(setup);
    if (search->reason) {
        search->failure = FD_SETUP_INVALID;
        free(setup);
        return nullptr;
    }
    return setup;
}

void fd_setup_failure_text(const FdSetupSearch* search, char* out, unsigned size) {
    const FdSetupPlace* lacking = nullptr;
    for (int i = 0; i < search->places; ++i)
        if (search->place[i].lacking[0]) lacking = &search->place[i];
    char lacks[64];
    switch (search->failure) {
    case FD_SETUP_NOT_OPENED:
        if (lacking)
            snprintf(out, size, "Unable to open '%s' : %s (%s)", FD_SETUP_NAME,
                     err_text(search->place[search->places - 1].error),
                     err_drive_lacks(lacking->path, lacking->lacking, lacks, sizeof lacks));
        else
            snprintf(out, size, "Unable to open '%s' : %s", FD_SETUP_NAME,
                     err_text(search->place[search->places - 1].error));
        break;
    case FD_SETUP_READ_ERROR:
        snprintf(out, size, "Error reading '%s' : %s", FD_SETUP_NAME, err_text(search->read_error));
        break;
    case FD_SETUP_NO_MEMORY: snprintf(out, size, "Unable to allocate sufficient memory (fd_ctl_read)"); break;
    default: snprintf(out, size, "%s : %s", FD_SETUP_NAME, search->reason); break;
    }
}

FdSetup* fd_ctl_read(int report_missing) {
    FdSetupSearch search;
    FdSetup* setup = fd_setup_find(&search);
    if (setup) return setup;
    if (search.failure == FD_SETUP_NOT_OPENED && !report_missing && dos_error_number == MISSING) return nullptr;
    char report[256];
    fd_setup_failure_text(&search, report, sizeof report);
    err_printf("%s\r\n", report);
    return nullptr;
}

void fd_ctl_free(FdSetup* setup) { free(setup); }

bool fd_take_settings(const FdSetup* setup) {
    copy_dir(system_dir, setup, FD_OFS_SYSTEM_DIR);
    copy_dir(semaphore_dir, setup, FD_OFS_SEMAPHORE_DIR);
    if (!semaphore_dir[0]) memcpy(semaphore_dir, system_dir, sizeof semaphore_dir);
    return (le32(setup->bytes + FD_OFS_OPTIONS) & FD_OPT_ENHANCED_KEYBOARD) != 0;
}
