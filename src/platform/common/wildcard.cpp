#include "platform/common/wildcard.h"

#include <cstring>

#include "platform/common/dos_case.h"

namespace {

// The characters DOS allows in a name, by byte: each as the 8.3 form holds
// it (letters in upper case), 0 for a byte DOS does not allow. All of them
// are ASCII, so no code page enters.
struct NameChars {
    unsigned char in_83[256];
    NameChars() : in_83() {
        for (int c = 'A'; c <= 'Z'; ++c) in_83[c] = in_83[c + ('a' - 'A')] = static_cast<unsigned char>(c);
        for (int c = '0'; c <= '9'; ++c) in_83[c] = static_cast<unsigned char>(c);
        for (const char* p = "!#$%&'()-@^_`{}~"; *p; ++p)
            in_83[static_cast<unsigned char>(*p)] = static_cast<unsigned char>(*p);
    }
};
const NameChars name_chars;

bool dos_name_char(unsigned char c) { return name_chars.in_83[c] != 0; }

// dos_toupper, with the ASCII letters inline for the scan's loop; bytes
// 128..255 by the pairs the platform set.
char upper_name_char(unsigned char c) {
    if (c < 0x80) return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    return dos_toupper(static_cast<char>(c));
}

uint64_t base_word(const char* fcb) {
    uint64_t w;
    std::memcpy(&w, fcb, sizeof w);
    return w;
}

uint32_t ext_word(const char* fcb) {
    return static_cast<uint32_t>(static_cast<unsigned char>(fcb[8])) |
           static_cast<uint32_t>(static_cast<unsigned char>(fcb[9])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(fcb[10])) << 16;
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
// stands for one letter as a Linux user sees it; in a single-byte code page
// (Windows' OEM) a byte is a character.
const char* next_char(const char* s) {
    ++s;
    if (dos_case_single_byte()) return s;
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
        if (p < p_end &&
            upper_name_char(static_cast<unsigned char>(*p)) == upper_name_char(static_cast<unsigned char>(*n))) {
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
    out->text_length = static_cast<unsigned>(len);
    const char* star = std::strrchr(pattern, '*');
    out->tail_length = star && !std::strchr(star, '?') ? static_cast<unsigned>(pattern + len - star - 1) : 0;
    const char* dot = std::strchr(pattern, '.');
    // A pattern with several dots names a long name; cutting it down to 8.3
    // would let A.B.C find A.B.
    out->fcb_usable = !(dot && std::strchr(dot + 1, '.'));
    wild_fcb(pattern, out->fcb);
    char mask[11];
    for (int i = 0; i < 11; ++i) mask[i] = out->fcb[i] == '?' ? '\0' : static_cast<char>(0xFF);
    out->base_mask = base_word(mask);
    out->ext_mask = ext_word(mask);
    out->base_value = base_word(out->fcb) & out->base_mask;
    out->ext_value = ext_word(out->fcb) & out->ext_mask;
    out->dot_star = len >= 2 && pattern[len - 2] == '.' && pattern[len - 1] == '*';
    return 0;
}

namespace {

// Fills the 8.3 form from the name; where it stops (not an 8.3 name) in
// `*stop`. One table look-up a character: the end, the dot and every byte
// DOS does not allow are 0 there.
bool fill_83(const unsigned char* name, char* fcb, const unsigned char** stop) {
    const unsigned char* p = name;
    int i = 0;
    for (unsigned char c; (c = name_chars.in_83[*p]) != 0; ++p, ++i) {
        if (i == 8) return *stop = p, false;
        fcb[i] = static_cast<char>(c);
    }
    if (i == 0 || (*p && *p != '.')) return *stop = p, false;
    if (*p == '.') {
        int j = 0;
        for (unsigned char c; (c = name_chars.in_83[*++p]) != 0; ++j) {
            if (j == 3) return *stop = p, false;
            fcb[8 + j] = static_cast<char>(c);
        }
        // A second dot is no name character either; "NAME." is no name DOS would store.
        if (*p || j == 0) return *stop = p, false;
    }
    return true;
}

}  // namespace

// Whether the name is one DOS can hold and, if so, its 8.3 form: one pass
// over the name, as every pattern of a scan tests the same name.
void wild_prepare(const char* name, WildName* out) {
    out->text = name;
    std::memset(out->fcb, ' ', sizeof out->fcb);
    const unsigned char* stop = nullptr;
    out->is_83 = fill_83(reinterpret_cast<const unsigned char*>(name), out->fcb, &stop);
    if (out->is_83) {
        out->length = 0;
        out->base = base_word(out->fcb);
        out->ext = ext_word(out->fcb);
    } else {
        const char* rest = reinterpret_cast<const char*>(stop);
        out->length = static_cast<unsigned>(rest - name + std::strlen(rest));
    }
}

namespace {

// Whether the name ends in the pattern's tail, ASCII case ignored.
bool ends_in_tail(const WildPattern* pattern, const WildName* name) {
    const unsigned n = pattern->tail_length;
    if (n > name->length) return false;
    const char* a = pattern->text + pattern->text_length - n;
    const char* b = name->text + name->length - n;
    for (unsigned i = 0; i < n; ++i)
        if (upper_name_char(static_cast<unsigned char>(a[i])) != upper_name_char(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

bool wild_matches_long(const WildPattern* pattern, const WildName* name) {
    const char* p = pattern->text;
    const char* end = p + pattern->text_length;
    if (ends_in_tail(pattern, name) && long_match(p, end, name->text)) return true;
    return pattern->dot_star && long_match(p, end - 2, name->text);
}

// An 8.3 name's first place holds its first character upper-cased, which a
// pattern's first place must equal unless it is '?' (from '?' or '*'); the
// long-name rule compares the first characters the same way.
int wild_pattern_key(const WildPattern* pattern) {
    const unsigned char c = static_cast<unsigned char>(pattern->text[0]);
    if (c == '\0' || c == '*' || c == '?') return -1;
    return static_cast<unsigned char>(upper_name_char(c));
}

unsigned wild_name_key(const WildName* name) {
    return static_cast<unsigned char>(upper_name_char(static_cast<unsigned char>(name->text[0])));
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
