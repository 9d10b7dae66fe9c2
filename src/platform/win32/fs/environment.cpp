#include <windows.h>

#include <cstring>

#include "platform/dos_env.h"
#include "platform/win32/fs/code_page.h"

// Windows keeps one variable per name whatever its letter case, so the
// lookup ignores the case as Windows does. The value is read in UTF-16 and
// given in the OEM code page, the one names are read in (code_page.h): the
// C library's copy is in the ANSI code page. Each name has a place of its
// own, read anew at every lookup, as getenv's pointer stays valid.
namespace {

enum { KEPT = 16, NAME_SIZE = 32, VALUE_SIZE = 4096 };

struct Kept {
    char name[NAME_SIZE];
    bool set;
    char value[VALUE_SIZE];
};
Kept kept[KEPT];
int used = 0;

// The value in OEM; false when it is not set, or doesn't fit.
bool read_oem(const char* name, char* out) {
    WCHAR wide_name[NAME_SIZE];
    if (win32_oem_to_wide(name, -1, wide_name, NAME_SIZE) <= 0) return false;
    WCHAR wide[VALUE_SIZE];
    SetLastError(0);
    const DWORD n = GetEnvironmentVariableW(wide_name, wide, VALUE_SIZE);
    if (n >= VALUE_SIZE || (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)) return false;
    if (n == 0) {
        out[0] = '\0';
        return true;
    }
    return win32_oem_from_wide(wide, -1, out, VALUE_SIZE, WIN32_NEAREST) > 0;
}

}  // namespace

const char* dos_getenv(const char* name) {
    if (std::strlen(name) >= NAME_SIZE) return nullptr;
    int i = 0;
    while (i < used && lstrcmpiA(kept[i].name, name) != 0) ++i;
    if (i == KEPT) return nullptr;
    Kept& k = kept[i];
    if (i == used) {
        std::memcpy(k.name, name, std::strlen(name) + 1);
        ++used;
    }
    k.set = read_oem(name, k.value);
    return k.set ? k.value : nullptr;
}
