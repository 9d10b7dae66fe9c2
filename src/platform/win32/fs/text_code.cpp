// The code of a text file's names on Windows: names are in the OEM code page
// (the file functions are switched to it), so the text of a file marked as
// UTF-8 is converted to it, and a file without the mark is read as OEM.
#include <windows.h>

#include <cstring>

#include "platform/dos_text_code.h"
#include "platform/win32/fs/code_page.h"

namespace {

enum { TEXT_MAX = 512 };

bool upper_half(const char* text) {
    for (const char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return true;
    return false;
}

// The UTF-16 of `text` in `code_page`, refusing bytes it doesn't define: its
// length, or -1.
int widen(unsigned code_page, const char* text, WCHAR* wide, int size) {
    const int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text, -1, wide, size);
    return n > 0 ? n : -1;
}

bool is_letter(unsigned code_page, unsigned char byte) {
    const char narrow = static_cast<char>(byte);
    WCHAR wide[2];
    if (MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, &narrow, 1, wide, 2) != 1) return false;
    return IsCharAlphaW(wide[0]) != 0;
}

}  // namespace

DosTextConversion dos_text_from_utf8(char* text) {
    if (!upper_half(text)) return DOS_TEXT_CONVERTED;
    WCHAR wide[TEXT_MAX];
    if (widen(CP_UTF8, text, wide, TEXT_MAX) < 0) return DOS_TEXT_NOT_UTF8;
    char oem[TEXT_MAX];
    const int n = win32_oem_from_wide(wide, -1, oem, sizeof oem, WIN32_EXACT);
    if (n <= 0) return DOS_TEXT_NOT_IN_CODE_PAGE;
    // A character takes no more bytes in OEM than in UTF-8.
    std::memcpy(text, oem, static_cast<size_t>(n));
    return DOS_TEXT_CONVERTED;
}

DosTextLook dos_text_look(const char* text) {
    if (!upper_half(text)) return DOS_TEXT_AS_WRITTEN;
    WCHAR wide[TEXT_MAX];
    if (widen(CP_UTF8, text, wide, TEXT_MAX) >= 0) return DOS_TEXT_LOOKS_UTF8;
    // A letter in the ANSI code page that OEM shows as no letter (a box
    // piece, a symbol): an editor's ANSI text. Letters in both are left to
    // OEM, as DOS editors wrote them.
    const unsigned ansi = GetACP(), oem = GetOEMCP();
    CPINFO info;
    if (ansi == oem || !GetCPInfo(ansi, &info) || info.MaxCharSize != 1) return DOS_TEXT_AS_WRITTEN;
    for (const char* p = text; *p; ++p) {
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b >= 0x80 && is_letter(ansi, b) && !is_letter(oem, b)) return DOS_TEXT_LOOKS_ANSI;
    }
    return DOS_TEXT_AS_WRITTEN;
}
