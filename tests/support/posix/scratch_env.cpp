#include <stdlib.h>

#include "support/scratch_dir.h"

bool scratch::set_env(const char* name, const char* value) { return setenv(name, value, 1) == 0; }
bool scratch::unset_env(const char* name) { return unsetenv(name) == 0; }

// A test that takes a directory's permissions away gives them back itself.
void scratch::make_removable(const std::string&) {}
