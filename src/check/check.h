// tarvik --check: the start-up of the waiting program, in its order and on
// the same files, without waiting, writing or deleting anything, and a
// report of what it found for a person: plain lines on standard output.
#pragma once

// Ends with 0 when the start-up succeeds, else with the code the waiting
// program would end with (1 or 2), after the reason it would give.
[[noreturn]] void tarvik_check(const char* program_path);
