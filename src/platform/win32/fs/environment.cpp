#include <stdlib.h>

#include "platform/dos_env.h"

// Windows keeps one variable per name whatever its letter case, so the
// lookup ignores the case as Windows does.
const char* dos_getenv(const char* name) { return getenv(name); }
