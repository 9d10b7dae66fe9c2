// The takes of found semaphores in tarvik --check: for each directory the
// watch scans, whether a take there can be the only one, and the leftovers
// of takes cut short (a crash between the rename and the deletion), with
// what becomes of each. Only read: nothing is given back or deleted.
#pragma once
#include <cstdint>

#include "check/check_warnings.h"

void check_takes(uint32_t now, CheckWarnings* warnings);

// An age for a person: "45 s", "12 min", "3 h 20 min", "2 d 4 h".
void age_text(int64_t seconds, char* out, unsigned size);
