/*
 * Maps case byte by byte: ASCII letters by arithmetic, bytes from 128 up by two lookup tables that
 * start as identity. Strings are changed in place, and the comparisons use the same two mappings,
 * so new tables affect both from then on.
 */
#include "platform/common/dos_case.h"

#include <cstring>

namespace {

// The upper half's case pairs: identity unless the platform set them.
struct UpperHalf {
    unsigned char upper[128];
    unsigned char lower[128];
    bool set;
    UpperHalf() { identity(); }
    void identity() {
        set = false;
        for (int i = 0; i < 128; ++i) upper[i] = lower[i] = static_cast<unsigned char>(128 + i);
    }
};
UpperHalf half;

}  // namespace

void dos_case_set_upper_half(const unsigned char* upper, const unsigned char* lower) {
    // One missing table resets both, so the pair is never half replaced.
    if (!upper || !lower) {
        half.identity();
        return;
    }
    std::memcpy(half.upper, upper, sizeof half.upper);
    std::memcpy(half.lower, lower, sizeof half.lower);
    half.set = true;
}

bool dos_case_single_byte() { return half.set; }

char dos_toupper(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Looked up through the unsigned value, since a signed char would give a negative index.
    if (b >= 128) return static_cast<char>(half.upper[b - 128]);
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char dos_tolower(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 128) return static_cast<char>(half.lower[b - 128]);
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

void dos_strupr(char* s) {
    for (; *s; ++s) *s = dos_toupper(*s);
}
void dos_strlwr(char* s) {
    for (; *s; ++s) *s = dos_tolower(*s);
}

// Both sides upper-cased: a lower-case letter whose upper case the code page
// lacks still equals only itself.
int dos_strnicmp(const char* a, const char* b, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        const unsigned char ca = static_cast<unsigned char>(dos_toupper(a[i]));
        const unsigned char cb = static_cast<unsigned char>(dos_toupper(b[i]));
        if (ca != cb) {
            // Unequal upper forms get a second chance as lower ones, whose values also set the
            // order: "_" (95) sorts before "A", taken as 97.
            const unsigned char la = static_cast<unsigned char>(dos_tolower(a[i]));
            const unsigned char lb = static_cast<unsigned char>(dos_tolower(b[i]));
            if (la == lb) continue;
            return la < lb ? -1 : 1;
        }
        // Reached only with equal upper forms, so a zero here ends both strings.
        if (ca == 0) return 0;
    }
    return 0;
}

int dos_stricmp(const char* a, const char* b) { return dos_strnicmp(a, b, ~0u); }
