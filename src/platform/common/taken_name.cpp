/*
 * Builds the hidden name from a taker, a nonce and an original name, and splits such a name back
 * into those parts. Making and parsing apply the same check to the original, so a parsed one obeys
 * the limits it was made under. No state is kept; results go to the caller's storage.
 */
#include "platform/common/taken_name.h"

#include <cstdio>
#include <cstring>

namespace {

const char PREFIX[] = ".tarvik-taken-";
static_assert(sizeof PREFIX - 1 == TAKEN_PREFIX_LENGTH, "the prefix's length");

// `digits` lower-case hexadecimal digits at `text`, into `value`.
bool read_hex(const char* text, int digits, uint64_t* value) {
    // Each digit shifts in four bits: "1f" gives 1, then 1 << 4 | 15 = 31. A terminator is no
    // digit, so a short text fails before anything past its end is read.
    uint64_t v = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            v = v << 4 | static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = v << 4 | static_cast<uint64_t>(c - 'a' + 10);
        else
            return false;
    }
    *value = v;
    return true;
}

}  // namespace

bool taken_name_prefixed(const char* name) { return std::strncmp(name, PREFIX, TAKEN_PREFIX_LENGTH) == 0; }

bool taken_original_allowed(const char* name) {
    const size_t n = std::strlen(name);
    // Refusing a leading '.' also keeps a hidden name from being wrapped in another.
    if (n == 0 || n > TAKEN_ORIGINAL_MAX || name[0] == '.') return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

bool taken_name_make(const TakenTaker& taker, uint64_t nonce, const char* original, char (&out)[TAKEN_NAME_MAX + 1]) {
    if ((taker.kind != 'p' && taker.kind != 'w') || !taken_original_allowed(original)) return false;
    // The widths are minimums, so the nonce is masked to 48 bits to stay within 12 digits.
    const int n = std::snprintf(out, sizeof out, "%s%c%08lx-%08lx-%08lx-%012llx-%s", PREFIX, taker.kind,
                                static_cast<unsigned long>(taker.machine), static_cast<unsigned long>(taker.process),
                                static_cast<unsigned long>(taker.start),
                                static_cast<unsigned long long>(nonce & 0xFFFFFFFFFFFFull), original);
    return n > 0 && static_cast<size_t>(n) < sizeof out;
}

bool taken_name_parse(const char* name, TakenName* out) {
    if (!taken_name_prefixed(name)) return false;
    const char* p = name + TAKEN_PREFIX_LENGTH;
    if (*p != 'p' && *p != 'w') return false;
    // Written before the fields are checked, so `out` is meaningful only after true.
    out->taker.kind = *p++;
    static const int widths[] = {8, 8, 8, 12};
    uint64_t fields[4];
    for (int i = 0; i < 4; ++i) {
        // A field stops at its width: a shorter one meets its '-' early and fails.
        if (!read_hex(p, widths[i], &fields[i]) || p[widths[i]] != '-') return false;
        p += widths[i] + 1;
    }
    if (!taken_original_allowed(p)) return false;
    out->taker.machine = static_cast<uint32_t>(fields[0]);
    out->taker.process = static_cast<uint32_t>(fields[1]);
    out->taker.start = static_cast<uint32_t>(fields[2]);
    out->nonce = fields[3];
    // Fits with its terminator: the check above capped the length at TAKEN_ORIGINAL_MAX.
    std::memcpy(out->original, p, std::strlen(p) + 1);
    return true;
}

bool taken_same_machine(const TakenTaker& a, const TakenTaker& b) { return a.kind == b.kind && a.machine == b.machine; }

// Passing an earlier result as `hash` continues it over further bytes; zero bytes return it
// unchanged.
uint32_t taken_hash(const void* bytes, size_t n, uint32_t hash) {
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n; ++i) {
        hash ^= b[i];
        hash *= 16777619u;
    }
    return hash;
}
