// The file system of a file (platform/dos_disk.h): not told on Windows, so
// no warning depends on it.
#include "platform/dos_disk.h"

void dos_disk_of(const char*, DosDisk* out) { *out = DosDisk{}; }
