// The warnings of tarvik --check: what the waiting program accepts without a
// word but is almost surely a mistake. Decided here from what was read, so
// that each rule has one place.
#pragma once
#include <cstdint>

#include "platform/dos_disk.h"
#include "settings/settings.h"
#include "settings/switches.h"

enum CheckWarningCode : uint8_t {
    CW_NO_DIGITS = 1,          // a decimal value without digits
    CW_TRAILING,               // digits and then other characters
    CW_NOT_HEX,                // a scan code with characters that aren't hexadecimal
    CW_RANGE,                  // a number beyond its field
    CW_CUT,                    // a text longer than its field
    CW_DOES_NOTHING,           // neither a key nor a semaphore
    CW_KEY_NO_NAME,            // a key without /key: never fires
    CW_KEY_NO_ERRORLEVEL,      // a key with errorlevel 0: never fires
    CW_KEY_NO_SCANCODE,        // a key without /scancode: bound to word 0000h
    CW_KEY_BUILT_IN,           // a key word that a built-in key takes first
    CW_ERRORLEVEL_LOW_BITS,    // beyond 0-255: a script sees the low 8 bits
    CW_ERRORLEVEL_RESERVED,    // 1, 2 or 10 as a script sees it: the program's own codes
    CW_SEMAPHORE_DIR_MISSING,  // the directory a semaphore is searched in doesn't exist
    CW_IFNOTEXIST_DIR_MISSING,
    CW_SEMAPHORE_UNSEARCHABLE,  // too long with the semaphore directory: never searched
    CW_KEY_ENHANCED_ONLY,       // a key word that only the enhanced keyboard gives, which SETUP.FD doesn't select
    CW_KEY_DUPLICATE,           // a key word that an earlier entry takes first
    CW_SEMAPHORE_LEVEL_ZERO,    // no /errorlevel, and the found file's extension can only give 0
    CW_VIDEO_UNKNOWN,
    CW_FDXIT_DIR_TOO_LONG,  // FD exit semaphores not watched: FDXIT<task>.* doesn't fit after the directory
    CW_FDXIT_NO_DRIVE,      // ... the directory's drive has no TARVIK_DRIVE_<L>
    CW_FDXIT_DIR_MISSING,   // ... the directory doesn't exist
    CW_EVENT_NO_DAY,        // an exit event that names no day: never runs
    CW_EVENT_NO_TIME,       // an exit event whose hour and minute are no time of day
    CW_EVENT_ERRORLEVEL_RESERVED,
    CW_ENV_BLANKS,          // FD, TASK or VIDEO set with a blank at its start or end
    CW_EVENT_NO_LOCKS,      // the event file's file system takes no locks
    CW_EVENT_NOT_WRITABLE,  // the event file may not be written by this user: no event can be marked
    CW_EVENT_NFS_UNNAMED,   // ... on NFS, with this machine's client identity an unnamed host's
    CW_EVENT_LEASE_LOCKS,   // ... on cifs, whose locks a lease may keep from the server
    // A directory where found semaphores are deleted (the FD exit ones, /deletesemaphore):
    CW_TAKE_DELETE_ONLY,    // renames refused, deletions allowed: one taker is not guaranteed
    CW_TAKE_NEITHER,        // may not be written: found semaphores can't be taken
    CW_LEFTOVER_ELSEWHERE,  // a take cut short on another machine: only there is it given back
    CW_LEFTOVER_NO_NAME,    // a take's leftover that names no file
    CW_TASK_WRAPPED,        // TASK beyond 16 bits: another task number is used
    // A settings file without a byte-order mark, read as OEM:
    CW_TEXT_LOOKS_UTF8,  // a text whose upper half is UTF-8
    CW_TEXT_LOOKS_ANSI,  // a text of ANSI letters that OEM shows as other characters
};

struct CheckWarning {
    uint8_t code;
    int32_t where;         // the settings line (from 1) or the record (from 0) it is about
    int64_t number;        // the number it is about
    const SwitchDef* row;  // the switch of a value, for the conversion warnings
    char text[192];        // the value, name or place it is about, as read
};

enum { CHECK_WARNINGS_MAX = 64 };
struct CheckWarnings {
    int count;
    int dropped;  // beyond the table: counted only
    CheckWarning w[CHECK_WARNINGS_MAX];
};

void warn(CheckWarnings* list, uint8_t code, int32_t where, int64_t number, const char* text,
          const SwitchDef* row = nullptr);

// What the parser noted of the values of the settings line `line`.
void warn_notes(CheckWarnings* list, int32_t line, const GetparNote* notes, int count);
// The fields of the entry of settings line `line` as read.
void warn_entry(CheckWarnings* list, int32_t line, const ExitEntry* e);
// The keys of all the entries, with the keyboard that SETUP.FD selects: a
// word only the enhanced functions give, a word an earlier entry takes.
void warn_keys(CheckWarnings* list, const ExitEntry* entries, bool enhanced);
// True for the warnings that mean the FD exit semaphores are not watched.
bool warning_unwatched(const CheckWarning* w);
// The VIDEO value; null when it is not set.
void warn_video(CheckWarnings* list, const char* video);
// FD, TASK or VIDEO (`name`) with a blank or tab at the start or end of its
// value: a blank in a batch's set line is part of the value. Null: not set.
void warn_blanks(CheckWarnings* list, const char* name, const char* value);
// TASK's value (null: not set) and the task number it gives: digits beyond
// a 16-bit number wrap, and another task's files are used.
void warn_task(CheckWarnings* list, const char* value, int task);
// The file system the event file is on, where other machines' tasks may
// not see its locks.
void warn_disk(CheckWarnings* list, const DosDisk* disk);
// One record of the event file, numbered from 0.
void warn_record(CheckWarnings* list, int32_t number, const uint8_t* record);

// What the low 8 bits of `errorlevel` mean as one of the program's own exit
// codes; null when they are none of them.
const char* own_code_meaning(int64_t errorlevel);
// The variable of a CW_ENV_BLANKS warning's number; "?" for none.
const char* blank_variable(int64_t number);
