// DOS paths on the host: "\" and "/" both separate, "C:" names the directory
// in TARVIK_DRIVE_C (one variable per letter), a path without a drive is a
// host path, and each component is found case-insensitively when it does not
// exist as written.
#pragma once
#include <cstddef>

// Resolves a DOS path to a host path. Returns 0, or the DOS error code of the
// failure (2 when only the last component is missing, 3 when a directory on
// the way or the drive is missing). On failure `host` still holds the path as
// far as it was resolved, with the rest as written, so a caller may create it.
// An empty path is the current directory "."; a bare drive "D:" its root.
int posix_host_path(const char* dos_path, char* host, size_t size);
