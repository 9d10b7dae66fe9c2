#include "fdsys/fd_setup.h"

#include <cstdlib>
#include <cstring>

#include "console/errors.h"
#include "platform/dos_case.h"
#include "platform/dos_env.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"

char system_dir[128];
char semaphore_dir[128];

namespace {

const char SETUP_NAME[] = "SETUP.FD";
const int SETUP_OPEN = DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE;
// The error number of a missing file or directory.
const int MISSING = 2;

uint32_t le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Opens SETUP.FD in the directory named by FD; -1 when FD is unset or the
// open fails, `tried` telling the two apart. An empty FD means the current
// directory, which the caller tries next anyway. A value that leaves no
// room in the 82-byte path for the separator and the name is not cut (that
// would name another directory): the current directory is tried instead.
int open_through_fd(bool* tried) {
    *tried = false;
    const char* fd = dos_getenv("FD");
    if (!fd || !*fd) return -1;
    char path[82];
    const size_t len = strlen(fd);
    const bool separated = fd[len - 1] == '\\' || fd[len - 1] == '/';
    if (len + (separated ? 0 : 1) + strlen(SETUP_NAME) >= sizeof path) return -1;
    memcpy(path, fd, len + 1);
    dos_strupr(path);
    if (!separated) strcat(path, "\\");
    strcat(path, SETUP_NAME);
    *tried = true;
    return dos_open(path, SETUP_OPEN);
}

// The length of the NUL-terminated text at `offset`, looking no further
// than `limit` bytes (the start of the next field).
size_t field_length(const FdSetup* setup, unsigned offset, unsigned limit) {
    const void* nul = memchr(setup->bytes + offset, 0, limit);
    return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - (setup->bytes + offset)) : limit;
}

bool discard(FdSetup* setup) {
    free(setup);
    return false;
}

bool validate(FdSetup* setup) {
    const uint8_t* b = setup->bytes;
    if (memcmp(b + FD_OFS_FINGERPRINT, "KaRu", 5) != 0) {
        err_printf("%s : Fingerprint missing or invalid\r\n", SETUP_NAME);
        return discard(setup);
    }
    if (le16(b + FD_OFS_REVISION) != FD_REVISION) {
        err_printf("%s : System file revision level mismatch\r\n", SETUP_NAME);
        return discard(setup);
    }
    if (fd_crc32(0xFFFFFFFFu, FD_BODY_SIZE, b + FD_OFS_BODY) != le32(b + FD_OFS_BODY_CRC) ||
        fd_crc32(0xFFFFFFFFu, FD_OFS_FILE_CRC, b) != le32(b + FD_OFS_FILE_CRC)) {
        err_printf("%s : System data has been modified, run FDSETUP\r\n", SETUP_NAME);
        return discard(setup);
    }
    // The directories become 128-byte prefixes. A longer one is refused
    // rather than cut, since a cut prefix names another directory.
    if (field_length(setup, FD_OFS_SYSTEM_DIR, FD_OFS_SEMAPHORE_DIR - FD_OFS_SYSTEM_DIR) >= sizeof system_dir) {
        err_printf("%s : System directory longer than 127 characters\r\n", SETUP_NAME);
        return discard(setup);
    }
    if (field_length(setup, FD_OFS_SEMAPHORE_DIR, FD_OFS_OPTIONS - FD_OFS_SEMAPHORE_DIR) >= sizeof semaphore_dir) {
        err_printf("%s : Semaphore directory longer than 127 characters\r\n", SETUP_NAME);
        return discard(setup);
    }
    return true;
}

void copy_dir(char (&to)[128], const FdSetup* setup, unsigned offset) {
    const size_t n = field_length(setup, offset, sizeof to - 1);
    memcpy(to, setup->bytes + offset, n);
    to[n] = '\0';
}

}  // namespace

FdSetup* fd_ctl_read(int report_missing) {
    bool tried = false;
    int h = open_through_fd(&tried);
    // Only a file that isn't there (or a missing directory: both are error
    // 2 once translated) sends the search on to the current directory. One
    // that is there but can't be opened, held by the FD setup program while
    // it writes the file, or unreadable, is reported: a stale copy in the
    // current directory must not be taken for it.
    if (h < 0 && (!tried || dos_error_number == MISSING)) h = dos_open(SETUP_NAME, SETUP_OPEN);
    if (h < 0) {
        if (report_missing || dos_error_number != MISSING) err_code(ERR_OPEN, SETUP_NAME);
        return nullptr;
    }

    // Cleared, so a short file leaves zeros behind its end; the checks then decide.
    FdSetup* setup = static_cast<FdSetup*>(calloc(1, sizeof(FdSetup)));
    if (!setup) {
        err_code(ERR_NO_MEMORY, "fd_ctl_read");
        dos_close(h);
        return nullptr;
    }
    dos_read(h, setup->bytes, sizeof setup->bytes);
    dos_close(h);

    return validate(setup) ? setup : nullptr;
}

void fd_ctl_free(FdSetup* setup) { free(setup); }

bool fd_take_settings(const FdSetup* setup) {
    copy_dir(system_dir, setup, FD_OFS_SYSTEM_DIR);
    copy_dir(semaphore_dir, setup, FD_OFS_SEMAPHORE_DIR);
    if (!semaphore_dir[0]) memcpy(semaphore_dir, system_dir, sizeof semaphore_dir);
    return (le32(setup->bytes + FD_OFS_OPTIONS) & FD_OPT_ENHANCED_KEYBOARD) != 0;
}
