// The parts of a DOS path, as every reader of paths splits them: a drive is a
// letter and ':' at the start, "\" and "/" both separate, and the directory
// part ends after the last separator. The limits are those of the semaphore
// watch's work space, which a path must fit to be searched at all.
#pragma once
#include <cstddef>

// A name of at most 79 characters, drive included; a directory part of at
// most 65, its trailing separator included.
enum { DOS_PATH_NAME_MAX = 79, DOS_PATH_DIRECTORY_MAX = 65 };

struct DosPathParts {
    size_t drive_length;      // 2 for "C:", else 0 (the drive always starts the path)
    size_t directory_offset;  // where the directory part starts: after the drive
    size_t directory_length;  // up to and including the last separator; 0 when there is none
    size_t name_offset;       // where the name starts: after the directory part, else after the drive
    size_t name_length;       // the rest of the path
    size_t length;            // the whole path
    bool name_fits;           // length <= DOS_PATH_NAME_MAX
    bool directory_fits;      // directory_length <= DOS_PATH_DIRECTORY_MAX
};

// True for both separators, "\" and "/".
bool dos_path_is_separator(char c);
// True when the first `length` characters of `path` end in a separator;
// false for none.
bool dos_path_ends_in_separator(const char* path, size_t length);
// True when `path` starts with a drive, a letter of either case and ':'.
bool dos_path_has_drive(const char* path);
// The parts of `path`; no file system is asked, and any length is split.
DosPathParts dos_path_split(const char* path);
