// The settings file: one exit entry per line.
#pragma once
#include <cstdint>

#include "platform/dos_text.h"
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
};

extern ExitEntry* exit_list;
extern const SwitchDef settings_table[];

// Reads the settings file of the program at `program_path` into exit_list;
// ends the process on a bad line (1), no memory (1) or no file (2).
void read_settings(const char* program_path);
// The settings file name for a program path: the extension of its last
// component replaced by ".CFG", or ".CFG" appended. Returns 0, or -1 (and an
// empty name) when the name would not fit in `size` bytes.
int settings_file_name(const char* program_path, char* out, unsigned size);
char* read_line(char* buffer, int capacity, DosTextFile* stream, int prefix);
int cut_comment(char* text, char comment);
