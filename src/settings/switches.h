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

int16_t getpar(const SwitchDef* table, char** argv, int16_t* position, int16_t argc);
int16_t split_args(char* text, char** argv, uint16_t capacity);
char* trim(char* text);

// Writes the switch list of a table; returns 0.
int list_switches(const SwitchDef* table);
