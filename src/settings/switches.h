// Table-driven switch parser.
#pragma once
#include <cstdint>

enum : uint32_t {
    SW_ONOFF = 0x00000001,
    SW_VALUE = 0x00000002,
    SW_SIGNED = 0x00000100,
    SW_HEX = 0x00000400,
    SW_STRING = 0x00001000,
    SW_UPPER = 0x00010000,
};

struct SwitchDef {
    const char* name;  // null ends the table
    uint32_t flags;
    void* variable;
    uint16_t size;
    uint32_t mask;
    const char* value_name;
    const char* help;
};

// GETPAR_BAD_ROW: the matched row names no value type, or a size its value
// can't be stored in (numbers and bits: 1, 2 or 4; texts: at least 1).
enum {
    GETPAR_NOT_SWITCH = 1,
    GETPAR_AMBIGUOUS = -101,
    GETPAR_UNKNOWN = -102,
    GETPAR_NO_VALUE = -103,
    GETPAR_BAD_ROW = -104,
};

extern int16_t getpar_error;
extern char getpar_message[256];

// What the last getpar call stored from a value that was not wholly of its
// kind, or did not fit its field: for a person checking the settings. The
// parser's results and messages don't depend on it.
enum GetparNoteKind : uint8_t {
    GETPAR_NOTE_NO_DIGITS = 1,  // a decimal value without digits: 0 stored
    GETPAR_NOTE_TRAILING,       // decimal digits followed by other characters: the digits stored
    GETPAR_NOTE_NOT_HEX,        // a hexadecimal value with other characters: the digits before them stored
    GETPAR_NOTE_RANGE,          // a number beyond its field: `stored` is what was kept
    GETPAR_NOTE_CUT,            // a text longer than its field: `stored` characters kept
};
struct GetparNote {
    const SwitchDef* row;
    uint8_t kind;
    char value[48];  // as written, cut to fit
    int64_t stored;
};
enum { GETPAR_NOTES_MAX = 16 };
extern GetparNote getpar_notes[GETPAR_NOTES_MAX];
extern int getpar_note_count;

int16_t getpar(const SwitchDef* table, char** argv, int16_t* position, int16_t argc);
int16_t split_args(char* text, char** argv, uint16_t capacity);
char* trim(char* text);

// Writes the switch list of a table; returns 0.
int list_switches(const SwitchDef* table);
