#pragma once

#include "settings/settings.h"

// The program: start-up in its fixed order, then the wait loop.
[[noreturn]] void tarvik_run(const char* program_path);

// The start-up's steps that read a file the program needs, each ending the
// process with its failure's exit code after the report.
void startup_settings(const char* program_path);
void startup_events();
