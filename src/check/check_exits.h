// The exit entries of tarvik --check and the semaphores that match now.
#pragma once
#include <cstdint>

#include "check/check_files.h"
#include "check/check_warnings.h"

// In `first_pass`, what the first pass of the waiting program would do.
void check_exit_entries(uint32_t now, const CheckSchedule* next, CheckWarnings* warnings, char* first_pass,
                        unsigned size);
