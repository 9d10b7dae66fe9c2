// The stub's file systems: nothing to tell.
#include "platform/dos_disk.h"

void dos_disk_of(const char*, DosDisk* out) { *out = DosDisk{}; }
