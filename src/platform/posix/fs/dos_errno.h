// Host errno values as DOS error codes.
#pragma once

// `host_path` (may be null) tells a missing file (2) from a missing
// directory on its way (3) when err is ENOENT or ENOTDIR.
int posix_dos_code(int err, const char* host_path);
