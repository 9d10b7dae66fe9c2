#include <stdlib.h>

#include "support/scratch_dir.h"

// The C runtime's setting reaches the process's own environment too, which
// the platform reads.
bool scratch::set_env(const char* name, const char* value) { return _putenv_s(name, value) == 0; }
// An empty value takes the variable out of a Windows environment.
bool scratch::unset_env(const char* name) { return _putenv_s(name, "") == 0; }
