// What a person running the program by hand asks for: `--help` and
// `--version`. Plain lines on standard output, exit code 0.
#pragma once

[[noreturn]] void tarvik_help(const char* program_path);
[[noreturn]] void tarvik_version();
