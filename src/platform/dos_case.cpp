/*
 * Maps the case of ASCII letters byte by byte, leaving other bytes alone, and builds the in-place
 * conversions and the comparisons on that.
 */
#include "platform/dos_case.h"

char dos_toupper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char dos_tolower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void dos_strupr(char* s) {
    for (; *s; ++s) *s = dos_toupper(*s);
}
void dos_strlwr(char* s) {
    for (; *s; ++s) *s = dos_tolower(*s);
}

int dos_strnicmp(const char* a, const char* b, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        // Lower case decides the order: '_' (0x5F) sorts before 'A', compared as 0x61.
        const unsigned char ca = static_cast<unsigned char>(dos_tolower(a[i]));
        const unsigned char cb = static_cast<unsigned char>(dos_tolower(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

int dos_stricmp(const char* a, const char* b) { return dos_strnicmp(a, b, ~0u); }
