// A text copied into a buffer of `size` bytes, cut to fit and always
// terminated: what snprintf(out, size, "%s", text) does, without the
// formatting (the start-up and each scan copy names many times).
#pragma once
#include <cstddef>
#include <cstring>

inline void text_copy(char* out, size_t size, const char* text) {
    if (size == 0) return;
    const size_t n = strnlen(text, size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}
