// Table-driven switch parser: a switch is "/" or "-", a name that may be cut
// while it stays unique (letter case ignored), and "=value" or ":value".
#pragma once
#include <cstdint>

enum : uint32_t {
    SW_ONOFF = 0x00000001,   // a flag whose "no" form clears the mask (set without it)
    SW_VALUE = 0x00000002,   // takes a value, of one of the three kinds below
    SW_SIGNED = 0x00000100,  // decimal, saturated to 32 bits, stored in its low bits
    SW_HEX = 0x00000400,     // hexadecimal, "0x" allowed
    SW_STRING = 0x00001000,  // text, cut to size - 1 and zero-filled
    SW_UPPER = 0x00010000,   // the text upper-cased (ASCII)
};

struct SwitchDef {
    const char* name;  // null ends the table
    uint32_t flags;
    void* variable;          // where the value or the flag's mask goes
    uint16_t size;           // its bytes: 1, 2 or 4 for numbers and flags
    uint32_t mask;           // the bits a flag sets or clears
    const char* value_name;  // shown as /name=<value_name>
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

// The last failure's code and its message (cut at 255 characters).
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

// Applies argv[*position..argc) to the table's variables, *position moving
// past each: 0 when all were switches, GETPAR_NOT_SWITCH at the first that
// isn't, a negative GETPAR_* (and the message) for a bad one, left at it.
int16_t getpar(const SwitchDef* table, char** argv, int16_t* position, int16_t argc);
// Splits `text` in place at blanks, tabs, commas and LFs outside double quotes
// (quotes removed, "" inside them one quote): the count, at most `capacity`,
// the rest left in the last.
int16_t split_args(char* text, char** argv, uint16_t capacity);
// Cuts the trailing blanks and tabs in place; returns the text past the leading ones.
char* trim(char* text);
