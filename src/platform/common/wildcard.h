// File-name wildcards as the directory search applies them. Pure functions:
// no file system, no state.
//
// Two rules, chosen by the NAME being tested:
// - a valid 8.3 name is matched the DOS way: pattern and name both in the
//   11-character name-and-extension form, '*' filling the rest of its field
//   with '?', '?' matching any character including the padding blank, extra
//   characters cut;
// - any other host name (longer parts, several dots, characters DOS does not
//   allow) by the long-name rule: '*' any run, '?' one character (a UTF-8
//   sequence counts as one), ASCII case ignored, and NAME.* also matches NAME.
#pragma once
#include <cstddef>
#include <cstdint>

enum { WILD_TEXT_SIZE = 256 };

struct WildPattern {
    char fcb[11];     // 8.3 form: name blank-padded to 8, extension to 3, upper case
    bool fcb_usable;  // false when the pattern has several dots: it matches no 8.3 name
    bool dot_star;    // the pattern ends in ".*"
    // The 8.3 form as words, with a mask of the places that are no '?', so
    // that an 8.3 name is tested in two comparisons.
    uint64_t base_value, base_mask;
    uint32_t ext_value, ext_mask;
    unsigned text_length;
    // The part after the last '*' when it holds no '?': a long name must end
    // in it, which rules most names out at one comparison. 0: no such part.
    unsigned tail_length;
    char text[WILD_TEXT_SIZE];  // the pattern as given, for the long-name rule
};

// Prepares a file-name pattern (no directory part). -1 for a pattern that can
// match nothing: empty, ".", "..", or longer than 255 characters.
int wild_compile(const char* pattern, WildPattern* out);
bool wild_matches(const WildPattern* pattern, const char* name);

// A name put into its 8.3 form once, for testing it against many patterns.
struct WildName {
    const char* text;  // the name; must outlive this
    unsigned length;   // for a name that is no 8.3 name
    bool is_83;
    char fcb[11];
    uint64_t base;  // fcb[0..7] as a word
    uint32_t ext;   // fcb[8..10]
};
void wild_prepare(const char* name, WildName* out);
// The long-name rule, for a name that is no 8.3 name.
bool wild_matches_long(const WildPattern* pattern, const WildName* name);
inline bool wild_matches_name(const WildPattern* pattern, const WildName* name) {
    if (name->is_83)
        return pattern->fcb_usable && (name->base & pattern->base_mask) == pattern->base_value &&
               (name->ext & pattern->ext_mask) == pattern->ext_value;
    return wild_matches_long(pattern, name);
}
// The first character that every name the pattern matches begins with,
// upper-cased as the rules compare it: a scan of many patterns tries a name
// only against those of its own first character (and the patterns without
// one). -1 when the pattern begins with a wildcard.
int wild_pattern_key(const WildPattern* pattern);
// A name's first character, as wild_pattern_key gives it.
unsigned wild_name_key(const WildName* name);
// Compile and match in one; an invalid pattern matches nothing.
bool wild_match(const char* pattern, const char* name);

// A name that DOS can hold: 1 to 8 characters, optionally a dot and 1 to 3
// more, from the characters DOS allows in names (letters of either case,
// digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~). Bytes above 127 count as not
// allowed, so UTF-8 host names take the long-name rule.
bool wild_is_83(const char* name);
bool wild_has_wildcards(const char* pattern);
// The 11-character form of an 8.3 name or pattern (see above).
void wild_fcb(const char* text, char out[11]);
