// The texts of the warnings of tarvik --check: a format for each warning,
// with the fields it shows named in braces.
#pragma once

#include "check/check_warnings.h"

// The warning as one line for a person; the texts from the disk shown plain.
void warning_text(const CheckWarning* w, char* out, unsigned size);
