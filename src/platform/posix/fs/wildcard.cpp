#include "platform/posix/fs/wildcard.h"

#include <cstring>

#include "platform/dos_case.h"

namespace {

bool dos_name_char(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Fills one field of the 11-character form from `p` up to `end`.
void fill_field(const char* p, const char* end, char* field, int width) {
    int i = 0;
    for (; p < end && i < width; ++p) {
        if (*p == '*') {
            while (i < width) field[i++] = '?';
            return;  // what follows '*' in the field is ignored
        }
        field[i++] = dos_toupper(*p);
    }
    while (i < width) field[i++] = ' ';
}

// One character of the long-name rule: a UTF-8 sequence counts as one, so '?'
// stands for one letter as a Linux user sees it.
const char* next_char(const char* s) {
    ++s;
    while ((static_cast<unsigned char>(*s) & 0xC0) == 0x80) ++s;
    return s;
}

// '*' any run, '?' one character, ASCII case ignored. Backtracks to the
// last '*' only, which is linear for the patterns seen in practice.
bool long_match(const char* p, const char* p_end, const char* n) {
    const char* star_p = nullptr;
    const char* star_n = nullptr;
    while (*n) {
        if (p < p_end && *p == '*') {
            star_p = ++p;
            star_n = n;
            continue;
        }
        if (p < p_end && *p == '?') {
            ++p;
            n = next_char(n);
            continue;
        }
        if (p < p_end && dos_toupper(*p) == dos_toupper(*n)) {
            ++p;
            ++n;
            continue;
        }
        if (!star_p) return false;
        star_n = next_char(star_n);
        n = star_n;
        p = star_p;
    }
    while (p < p_end && *p == '*') ++p;
    return p == p_end;
}

}  // namespace

bool wild_is_83(const char* name) {
    const char* dot = std::strchr(name, '.');
    const size_t base = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    if (base < 1 || base > 8) return false;
    for (size_t i = 0; i < base; ++i)
        if (!dos_name_char(static_cast<unsigned char>(name[i]))) return false;
    if (!dot) return true;
    const size_t ext = std::strlen(dot + 1);
    if (ext < 1 || ext > 3) return false;  // "NAME." is no name DOS would store
    for (size_t i = 1; i <= ext; ++i)
        if (!dos_name_char(static_cast<unsigned char>(dot[i]))) return false;
    return true;
}

bool wild_has_wildcards(const char* pattern) { return std::strpbrk(pattern, "*?") != nullptr; }

void wild_fcb(const char* text, char out[11]) {
    const char* end = text + std::strlen(text);
    const char* dot = std::strchr(text, '.');
    fill_field(text, dot ? dot : end, out, 8);
    if (dot)
        fill_field(dot + 1, end, out + 8, 3);
    else
        std::memset(out + 8, ' ', 3);
}

int wild_compile(const char* pattern, WildPattern* out) {
    const size_t len = std::strlen(pattern);
    if (len == 0 || len >= WILD_TEXT_SIZE) return -1;
    if (std::strcmp(pattern, ".") == 0 || std::strcmp(pattern, "..") == 0) return -1;
    std::memcpy(out->text, pattern, len + 1);
    const char* dot = std::strchr(pattern, '.');
    // A pattern with several dots names a long name; cutting it down to 8.3
    // would let A.B.C find A.B.
    out->fcb_usable = !(dot && std::strchr(dot + 1, '.'));
    wild_fcb(pattern, out->fcb);
    out->dot_star = len >= 2 && pattern[len - 2] == '.' && pattern[len - 1] == '*';
    return 0;
}

void wild_prepare(const char* name, WildName* out) {
    out->text = name;
    out->is_83 = wild_is_83(name);
    if (out->is_83) wild_fcb(name, out->fcb);
}

bool wild_matches_name(const WildPattern* pattern, const WildName* name) {
    if (name->is_83) {
        if (!pattern->fcb_usable) return false;
        for (int i = 0; i < 11; ++i)
            if (pattern->fcb[i] != '?' && pattern->fcb[i] != name->fcb[i]) return false;
        return true;
    }
    const char* p = pattern->text;
    const char* end = p + std::strlen(p);
    if (long_match(p, end, name->text)) return true;
    return pattern->dot_star && long_match(p, end - 2, name->text);
}

bool wild_matches(const WildPattern* pattern, const char* name) {
    WildName prepared;
    wild_prepare(name, &prepared);
    return wild_matches_name(pattern, &prepared);
}

bool wild_match(const char* pattern, const char* name) {
    WildPattern compiled;
    if (wild_compile(pattern, &compiled) != 0) return false;
    return wild_matches(&compiled, name);
}
