// The settings file: one exit entry per line.
#pragma once
#include <cstdint>

#include "platform/common/dos_text.h"
#include "platform/dos_text_code.h"
#include "settings/switches.h"

struct ExitEntry {
    ExitEntry* next;
    int16_t errorlevel;
    char description[64];
    char key[16];
    uint16_t scancode;
    char semaphore[128];
    uint16_t deletesemaphore;
    int32_t waittime;
    int32_t sincetime;
    char ifnotexist[128];
    int32_t line;  // the settings file's line it was read from, from 1 as an editor counts
    uint8_t utf8;  // read from a file marked as UTF-8, its texts converted to the code page of names
};

extern ExitEntry* exit_list;              // the entries in file order
extern const SwitchDef settings_table[];  // the switches of a line, parsed into one ExitEntry

// Reads the settings file of the program at `program_path`, appending to
// exit_list. Anything but SETTINGS_READ has been reported.
enum SettingsRead {
    SETTINGS_READ,
    SETTINGS_REFUSED,   // a bad line, a name the semaphore watch can't search, no memory for an entry
    SETTINGS_NOT_READ,  // the file can't be named, opened or read
};
SettingsRead read_settings(const char* program_path);
// The exit code that a reading of the settings file ends the program with,
// for the start-up and for --check; EXIT_DONE when it was read.
int settings_exit_code(SettingsRead read);
// Frees exit_list, leaving it empty (for tests).
void settings_clear();
// The settings file name for a program path: the extension of its last
// component replaced by ".CFG", or ".CFG" appended. Returns 0, or -1 (and an
// empty name) when the name would not fit in `size` bytes.
int settings_file_name(const char* program_path, char* out, unsigned size);
extern const char SETTINGS_EXTENSION[];  // ".CFG"
// The start-up's reports, without their line ends: a program path whose
// settings file name doesn't fit (the path shown plain), and no memory for
// an entry.
void settings_name_failure_text(const char* program_path, char* out, unsigned size);
extern const char SETTINGS_NO_MEMORY_TEXT[];
// The next line that holds more than a comment: at most capacity - 2
// characters (a longer line is read as several), LF, comment and outer blanks
// cut; with `prefix`, "/" put before it unless it starts with one (so a first
// switch written "-key" reads as "/-key"). Null at the end of the file.
// With `place`, the lines are counted: `ended` is kept across calls (0 at
// the start of the file), `line` set to the line the text comes from.
struct SettingsLinePlace {
    int32_t ended;  // the line ends read so far
    int32_t line;
};
char* read_line(char* buffer, int capacity, DosTextFile* stream, int prefix, SettingsLinePlace* place = nullptr);

// How the reader takes one line.
enum SettingsLineVerdict {
    SETTINGS_LINE_TAKEN,             // an exit entry
    SETTINGS_LINE_BAD_SETTING,       // a switch refused by the parser: the valid ones are listed after the message
    SETTINGS_LINE_UNSEARCHABLE,      // a semaphore or ifnotexist name that the watch could never search
    SETTINGS_LINE_NOT_UTF8,          // a line of a file marked as UTF-8 that isn't (settings_read_file only)
    SETTINGS_LINE_NOT_IN_CODE_PAGE,  // ... with a character the code page of names lacks (settings_read_file only)
    SETTINGS_LINE_NO_MEMORY,         // the entry can't be held (settings_read_file only)
    SETTINGS_FILE_NOT_OPENED,        // the file can't be opened (settings_read_file only; error number set)
    SETTINGS_FILE_NOT_READ,          // a read of it failed (settings_read_file only; error number set)
};
// One line as read_line gave it (it is cut into its switches), parsed into
// *entry exactly as the reader parses it; when it isn't taken, the reader's
// message for it (naming `settings_name`) is in `message`, cut to `size`.
SettingsLineVerdict settings_parse_line(const char* settings_name, char* text, ExitEntry* entry, char* message,
                                        unsigned size);
// The one reader of a settings file, for the waiting program and for
// --check: a file that starts with a UTF-8 byte-order mark has each line
// converted to the code page of names first (dos_text_from_utf8); then each
// line through settings_parse_line, each entry taken appended
// to exit_list with its line, and `on_line` (when given) called with it at
// once, while the parser's notes of that line are still in getpar_notes.
// Stops at the first line not taken: its verdict, and its place, text and
// message in *rejected.
struct SettingsRejected {
    int32_t line;
    char text[256];     // the line as read
    char message[256];  // the reader's report, naming the file
};
// What a verdict of settings_read_file makes of the whole reading.
SettingsRead settings_read_of(SettingsLineVerdict verdict);
typedef void (*SettingsLineHook)(void* context, const ExitEntry* entry);
SettingsLineVerdict settings_read_file(const char* name, SettingsLineHook on_line, void* context,
                                       SettingsRejected* rejected);
// Cuts `text` at the first `comment` outside double quotes: 1 when it did, else 0.
int cut_comment(char* text, char comment);
