#include "platform/common/dos_path_split.h"

bool dos_path_is_separator(char c) { return c == '\\' || c == '/'; }

bool dos_path_ends_in_separator(const char* path, size_t length) {
    return length > 0 && dos_path_is_separator(path[length - 1]);
}

bool dos_path_has_drive(const char* path) {
    // For an empty path the letter test fails first, so path[1] is not read.
    const char c = path[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

DosPathParts dos_path_split(const char* path) {
    DosPathParts parts{};
    parts.drive_length = dos_path_has_drive(path) ? 2 : 0;
    parts.directory_offset = parts.drive_length;
    // The name starts after the last separator, or after the drive.
    size_t name = parts.drive_length;
    size_t i = parts.drive_length;
    for (; path[i]; ++i)
        if (dos_path_is_separator(path[i])) name = i + 1;
    parts.length = i;
    // For "C:\FD\A.TXT" the name starts at 6, giving a directory length of 4 and a name length of
    // 5.
    parts.directory_length = name - parts.drive_length;
    parts.name_offset = name;
    parts.name_length = i - name;
    parts.name_fits = parts.length <= DOS_PATH_NAME_MAX;
    parts.directory_fits = parts.directory_length <= DOS_PATH_DIRECTORY_MAX;
    return parts;
}
