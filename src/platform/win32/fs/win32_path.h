// DOS paths on Windows are Windows paths: drive letters, "\" and the
// letter case of names (ignored) are native. "/" separates as well.
#pragma once
#include <cstddef>
#include <cstdint>

enum { WIN32_PATH_SIZE = 4096 };

// The Windows form of a DOS path: 0, or DOSERR_PATH_NOT_FOUND when it does
// not fit. An empty path is the current directory ".".
int win32_path(const char* dos_path, char* out, size_t size);
