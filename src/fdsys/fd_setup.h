// The FD system file SETUP.FD: one 14,699-byte block, little-endian.
#pragma once
#include <cstdint>

enum {
    FD_SETUP_SIZE = 0x396B,
    FD_OFS_FINGERPRINT = 0x0000,
    FD_OFS_REVISION = 0x0005,
    FD_OFS_BODY_CRC = 0x0007,
    FD_OFS_BODY = 0x000B,
    FD_BODY_SIZE = 0x395C,
    FD_OFS_SYSTEM_DIR = 0x24BE,
    FD_OFS_SEMAPHORE_DIR = 0x2593,
    FD_OFS_OPTIONS = 0x2750,
    FD_OFS_FILE_CRC = 0x3967,
    FD_REVISION = 0x0100,
    FD_OPT_ENHANCED_KEYBOARD = 0x00000008,
};

// The system file's name, in every directory it is looked for in.
extern const char FD_SETUP_NAME[];

struct FdSetup {
    uint8_t bytes[FD_SETUP_SIZE];
};

// Directory prefixes of the event files and the semaphore files: empty or
// ending in a separator.
extern char system_dir[128];
extern char semaphore_dir[128];

// Loads and validates SETUP.FD: through FD, else (FD unset or too long, or
// no such file or directory there) from the current directory. Null after
// the reason has been written (a missing file only when report_missing);
// a file through FD that exists but can't be opened is that failure, not a
// reason to read another copy. The caller frees the block with fd_ctl_free.
FdSetup* fd_ctl_read(int report_missing);

// Where that search looked and what it met, for a person checking a set-up.
enum FdSetupFdUse { FD_SETUP_FD_USED, FD_SETUP_FD_UNSET, FD_SETUP_FD_EMPTY, FD_SETUP_FD_TOO_LONG };
enum FdSetupFailure { FD_SETUP_READ, FD_SETUP_NOT_OPENED, FD_SETUP_NO_MEMORY, FD_SETUP_INVALID, FD_SETUP_READ_ERROR };
enum { FD_SETUP_PATH_SIZE = 82 };  // a path to SETUP.FD and its terminator
struct FdSetupPlace {
    char path[FD_SETUP_PATH_SIZE];  // as opened: FD's directory upper-cased with SETUP.FD, or SETUP.FD itself
    bool through_fd;
    int error;         // 0: opened; else the error number of the failed open
    char lacking[32];  // a drive that names no host directory: what it lacks (TARVIK_DRIVE_C); else empty
};
struct FdSetupSearch {
    int fd_use;  // why the FD directory was not tried, when it wasn't
    int places;
    FdSetupPlace place[2];
    int failure;
    const char* reason;  // FD_SETUP_INVALID: what its report says after "SETUP.FD : "
    int read_error;      // FD_SETUP_READ_ERROR: the error number of the failed read
};
// The report of a search that found no block, as fd_ctl_read writes it
// (without its line end); the error number is left as the search left it.
void fd_setup_failure_text(const FdSetupSearch* search, char* out, unsigned size);
// The search and the checks of fd_ctl_read, writing nothing: the block, or
// null with the failure in `search` (and the error number left as it was).
FdSetup* fd_setup_find(FdSetupSearch* search);
void fd_ctl_free(FdSetup* setup);

// Start-up: copies the two directories (semaphore_dir falls back to
// system_dir) and returns whether the enhanced keyboard is selected.
bool fd_take_settings(const FdSetup* setup);
