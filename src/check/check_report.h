// The pieces of tarvik --check, one per step of the start-up, and the lines
// they write.
#pragma once
#include <cstdint>

#include "check/check_warnings.h"

// One line of the report, "\n" added. Texts read from the disk or the
// environment go in through shown(), on_host() or named().
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A blank line and the title of a section.
void say_section(const char* title);
// A label and its value, in the report's columns.
void say_item(const char* label, const char* format, ...) __attribute__((format(printf, 2, 3)));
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

// The steps: 0, or the exit code of the waiting program after the reason it
// would give has been reported.
int check_settings(const char* program_path, CheckWarnings* warnings);
int check_system_file();
// The exit the start-up schedules from the event file.
struct CheckSchedule {
    uint32_t due;
    int32_t event;
    uint8_t errorlevel;
};
int check_event_file(uint32_t now, CheckWarnings* warnings, CheckSchedule* next);
// The exit entries and the semaphores that match now; in `first_pass`, what
// the first pass of the waiting program would do.
void check_exit_entries(uint32_t now, const CheckSchedule* next, CheckWarnings* warnings, char* first_pass,
                        unsigned size);
