/*
 * Cuts a mount-table line into fields by writing NULs into the caller's buffer, so the pointers
 * handed out live only as long as that buffer. Unescaping a field belongs after the split: a blank
 * decoded earlier would cut the field in two.
 */
#include "platform/posix/fs/mount_info.h"

#include <cstring>

namespace {

// The next field of a line, cut off with a NUL; null at the line's end.
char* field(char** rest) {
    char* p = *rest;
    while (*p == ' ') ++p;
    if (!*p) return nullptr;
    char* end = p;
    while (*end && *end != ' ') ++end;
    *rest = *end ? end + 1 : end;
    *end = '\0';
    return p;
}

}  // namespace

bool mount_info_split(char* line, MountInfoLine* out) {
    char* rest = line;
    char* fields[5] = {};
    for (char*& f : fields)
        if (!(f = field(&rest))) return false;
    const char* f = nullptr;
    while ((f = field(&rest)) && std::strcmp(f, "-") != 0) {
    }
    const char* type = f ? field(&rest) : nullptr;
    if (!type) return false;
    out->device = fields[2];
    out->point = fields[4];
    out->type = type;
    out->source = field(&rest);
    out->super_options = out->source ? field(&rest) : nullptr;
    return true;
}

void mount_info_unescape(char* field) {
    char* out = field;
    for (const char* p = field; *p; ++p) {
        // "\040" gives 0*64 + 4*8 + 0 = 32, a blank. A first digit of at most 3 keeps the value
        // within a byte.
        if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' && p[3] <= '7') {
            *out++ = static_cast<char>((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
            p += 3;
        } else {
            *out++ = *p;
        }
    }
    *out = '\0';
}
