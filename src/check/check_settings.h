// The settings step of tarvik --check.
#pragma once

#include "check/check_warnings.h"

// Reads the settings file as the waiting program does, building exit_list:
// 0, or the exit code of the waiting program after its reason is reported.
int check_settings(const char* program_path, CheckWarnings* warnings);
