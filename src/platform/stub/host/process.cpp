// The stub's process: no path, no shell, no breaks; the exit is the C
// library's.
#include <cstdlib>

#include "platform/dos_process.h"

void dos_set_args(int, char**) {}
const char* dos_program_path() { return ""; }
const char* dos_platform_name() { return "stub"; }
const char* dos_shell_fallback() { return ""; }
const char* dos_manual_place() { return ""; }
int dos_release_time_slice() { return 0; }
int dos_idle_wait(unsigned) { return 0; }
void dos_idle_prepare() {}
void dos_run_shell(const char*) {}
void dos_hold_breaks() {}
void dos_release_breaks() {}
void dos_exit(int code) { std::_Exit(code); }
