// Host errno values as DOS error codes.
#pragma once

// `host_path` tells a missing file (2) from a missing directory on its way (3)
// when err is ENOENT or ENOTDIR; null gives 2.
int posix_dos_code(int err, const char* host_path);

// The error number that the reports show for `err`, whatever the operation
// met it: a failing device, a full disk and a file system without locks have
// texts of their own (DosHostErrorNumber); else 0, and the DOS code decides.
int posix_host_error_number(int err);
// A handle operation failed with `err`: its DOS code and the number shown
// are left for the reports; returns -1.
int posix_fail(int err, const char* host_path);
