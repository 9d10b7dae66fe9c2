// The lines of the report of tarvik --check: plain lines on standard output,
// in columns, with every text from the disk or the environment shown plain.
#pragma once
#include <cstdint>

// One line of the report, "\n" added. Texts read from the disk or the
// environment go in through shown(), on_host() or named().
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A blank line and the title of a section.
void say_section(const char* title);
// A label and its value, in the report's columns.
void say_item(const char* label, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The reason a step fails, the waiting program's own, as the item "FAILED";
// returns `code`, the exit code the waiting program ends with.
int failed(const char* reason, int code);
// `text` with its control bytes shown as '?'; each call has a buffer of its
// own among the last few.
const char* shown(const char* text);
// What a DOS path names on the host, for the report: "(/srv/fd/c/FD)",
// "(/srv/fd/c/FD, not there)" or "(drive C: has no TARVIK_DRIVE_C)".
const char* on_host(const char* dos_path);
// The path, shown plain, then what it names on the host unless that is the
// path itself: "C:\FD\ (/srv/fd/c/FD/)".
const char* named(const char* dos_path);
// Whether the directory a prefix names is there ("" is the current one).
bool directory_exists(const char* dos_directory);
// "Thu 2025-06-19 14:30", or with the seconds.
const char* when(uint32_t t, bool seconds = false);
