#include <stdlib.h>

#include "platform/dos_env.h"

// The name exactly, case-sensitive: POSIX keeps FD and fd apart.
const char* dos_getenv(const char* name) { return getenv(name); }
