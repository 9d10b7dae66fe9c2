#pragma once

// The program: start-up in its fixed order, then the wait loop.
[[noreturn]] void tarvik_run(const char* program_path);
