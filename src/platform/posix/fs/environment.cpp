/*
 * Answers from the process environment, with null for an unset variable.
 */
#include <stdlib.h>

#include "platform/dos_env.h"

const char* dos_getenv(const char* name) { return getenv(name); }
