#include <stdlib.h>
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "support/scratch_dir.h"

// The C runtime's setting reaches the process's own environment too, which
// the platform reads.
bool scratch::set_env(const char* name, const char* value) { return _putenv_s(name, value) == 0; }
// An empty value takes the variable out of a Windows environment.
bool scratch::unset_env(const char* name) { return _putenv_s(name, "") == 0; }

// A read-only file would stay behind.
void scratch::make_removable(const std::string& path) {
    std::error_code ignored;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path, ignored))
        SetFileAttributesA(e.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
}
