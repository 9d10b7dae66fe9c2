// Host errno values as DOS error codes.
#pragma once

// `host_path` tells a missing file (2) from a missing directory on its way (3)
// when err is ENOENT or ENOTDIR; null gives 2.
int posix_dos_code(int err, const char* host_path);
