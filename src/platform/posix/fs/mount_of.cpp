/*
 * Scans the mount table until a line fits the device, and copies its type and options out, because
 * the split fields point into a line buffer that the next read overwrites. Single options are
 * looked up by walking such a comma-separated text.
 */
#include "platform/posix/fs/mount_of.h"

#include <cstdio>
#include <cstring>

#include "platform/posix/fs/mount_info.h"

namespace {

bool copy(const char* from, char* to, unsigned size) {
    const size_t n = std::strlen(from);
    if (n >= size) return false;
    std::memcpy(to, from, n + 1);
    return true;
}

}  // namespace

bool mount_line_of(char* line, unsigned major, unsigned minor, MountOf* out) {
    MountInfoLine fields;
    if (!mount_info_split(line, &fields)) return false;
    char wanted[24];
    std::snprintf(wanted, sizeof wanted, "%u:%u", major, minor);
    // A type or options text too long for its array makes the line no match, never a shortened
    // copy. `out` may then hold the type alone, so it counts only on true.
    return std::strcmp(fields.device, wanted) == 0 && fields.super_options &&
           copy(fields.type, out->type, sizeof out->type) &&
           copy(fields.super_options, out->options, sizeof out->options);
}

bool mount_of(const char* table, unsigned major, unsigned minor, MountOf* out) {
    FILE* f = std::fopen(table, "re");
    if (!f) return false;
    char line[8192];
    bool found = false;
    bool whole = true;  // the line read so far starts a line of the table
    while (!found && std::fgets(line, sizeof line, f)) {
        const size_t n = std::strlen(line);
        const bool ends = (n > 0 && line[n - 1] == '\n') || std::feof(f);
        if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
        // A line cut by the buffer is passed over: its options are not all there.
        if (whole && ends) found = mount_line_of(line, major, minor, out);
        // The rest of a cut line arrives as further reads; they are skipped until one ends the
        // line.
        whole = ends;
    }
    std::fclose(f);
    return found;
}

bool mount_option(const char* options, const char* option, char* value, unsigned size) {
    const size_t n = std::strlen(option);
    const bool has_value = n > 0 && option[n - 1] == '=';
    for (const char* p = options; *p;) {
        const char* end = std::strchr(p, ',');
        if (!end) end = p + std::strlen(p);
        const size_t len = static_cast<size_t>(end - p);
        // "cache=" (n = 6) takes "cache=none" and leaves 4 characters of value; "nolease" needs an
        // entry of exactly 7.
        if (has_value ? len >= n && std::strncmp(p, option, n) == 0 : len == n && std::strncmp(p, option, n) == 0) {
            if (value && size > 0) {
                const size_t v = len - n < size - 1 ? len - n : size - 1;
                std::memcpy(value, p + n, v);
                value[v] = '\0';
            }
            return true;
        }
        p = *end ? end + 1 : end;
    }
    return false;
}
