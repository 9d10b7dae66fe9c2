#include "platform/win32/fs/code_page.h"

#include <windows.h>

#include "platform/common/dos_case.h"

namespace {

// The byte of the other case, if the code page has it as one byte.
unsigned char paired(unsigned code_page, unsigned char byte, bool to_upper) {
    WCHAR wide[2];
    const char narrow = static_cast<char>(byte);
    if (MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, &narrow, 1, wide, 2) != 1) return byte;
    WCHAR other[2];
    if (LCMapStringW(LOCALE_INVARIANT, to_upper ? LCMAP_UPPERCASE : LCMAP_LOWERCASE, wide, 1, other, 2) != 1)
        return byte;
    char back[4];
    BOOL defaulted = FALSE;
    const int n = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, other, 1, back, sizeof back, nullptr,
                                      code_page == CP_UTF8 ? nullptr : &defaulted);
    return n == 1 && !defaulted ? static_cast<unsigned char>(back[0]) : byte;
}

}  // namespace

void win32_case_pairs(unsigned code_page, unsigned char (&upper)[128], unsigned char (&lower)[128]) {
    CPINFO info;
    const bool single_byte = GetCPInfo(code_page, &info) && info.MaxCharSize == 1;
    for (int i = 0; i < 128; ++i) {
        const unsigned char b = static_cast<unsigned char>(128 + i);
        upper[i] = single_byte ? paired(code_page, b, true) : b;
        lower[i] = single_byte ? paired(code_page, b, false) : b;
    }
}

int win32_oem_to_wide(const char* text, int n, WCHAR* out, int size) {
    return MultiByteToWideChar(CP_OEMCP, 0, text, n, out, size);
}

int win32_path_to_wide(const char* path, WCHAR* out, int size) {
    return MultiByteToWideChar(AreFileApisANSI() ? CP_ACP : CP_OEMCP, 0, path, -1, out, size);
}

int win32_oem_from_wide(const WCHAR* text, int n, char* out, int size, Win32Narrowing how) {
    if (how == WIN32_NEAREST) return WideCharToMultiByte(CP_OEMCP, 0, text, n, out, size, nullptr, nullptr);
    // Never a near character in place of one the code page lacks: a name
    // with it would name another file.
    BOOL defaulted = FALSE;
    const int bytes = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text, n, out, size, nullptr, &defaulted);
    return defaulted ? 0 : bytes;
}

void win32_code_page_init() {
    SetFileApisToOEM();
    unsigned char upper[128], lower[128];
    win32_case_pairs(GetOEMCP(), upper, lower);
    dos_case_set_upper_half(upper, lower);
}
