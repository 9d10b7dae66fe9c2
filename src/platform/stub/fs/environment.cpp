// The stub's environment: nothing is set.
#include "platform/dos_env.h"

const char* dos_getenv(const char*) { return nullptr; }
