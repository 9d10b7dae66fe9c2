// DOS paths on the host: "\" and "/" both separate, "C:" names the directory
// in TARVIK_DRIVE_C (one variable per letter), a path without a drive is a
// host path, and a component that does not exist as written is taken in
// lower case, else found ignoring ASCII case (of several, the lowest by byte
// order).
#pragma once
#include <cstddef>

// Resolves a DOS path to a host path. Returns 0, or the DOS error code of the
// failure: 2 when only the last component is missing, 3 when a directory on
// the way or the drive is, or the path does not fit. A directory the program
// may not read holds no such name; one that can't be read for want of
// descriptors or memory, or on a failing disk, gives that failure's code. On
// failure `host` holds the path as far as resolved, the rest as written.
// An empty path is the current directory "."; a bare drive "D:" its root.
int posix_host_path(const char* dos_path, char* host, size_t size);
// The host path `dos_path` resolves to when each component is there as
// written (or below a directory found before): no file system question but
// one look-up, in a directory found before, of each component kept in
// another spelling, whose spelling as written there would be taken first.
// For an open that resolves in full only when the guess fails, which
// then gives what posix_host_path alone would have.
int posix_host_path_guess(const char* dos_path, char* host, size_t size);
// The literal form of `dos_path`, the cache's key: the drive's directory and
// each component as written, one "/" between them ("." for an empty path).
// No file system question and no cache: 0, or DOSERR_PATH_NOT_FOUND where
// the drive has no directory or the path does not fit.
int posix_host_path_literal(const char* dos_path, char* host, size_t size);
// As posix_host_path, after an open of the guess in `host` failed with
// `open_errno` (0: no guess was opened). A guess found not there (ENOENT,
// ENOTDIR) is taken as missing without another question to the file system.
int posix_host_path_after_open(const char* dos_path, int open_errno, char* host, size_t size);
