#pragma once

// The program: start-up in its fixed order, then the wait loop.
[[noreturn]] void tarvik_run(const char* program_path);

// Opens the program's own file again and again so that every later file
// gets a handle above 13.
void reserve_handles(const char* program_path);
