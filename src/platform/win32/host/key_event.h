// Console key events to BIOS key words: a pure function of the event (and
// of the Alt-keypad digits typed so far), so it can be tested as a table
// without a console. The scan code decides the key, as it decides the
// BIOS's word; the enhanced flag tells the grey keys, keypad Enter and
// keypad / from their twins; the control key state gives the modifiers and
// the locks. The virtual-key code stands in where a console left the scan
// code out, and tells the keypad's digits from its cursor keys.
#pragma once
#include <cstdint>

// The fields of a console KEY_EVENT_RECORD that decide the key.
struct ConsoleKeyEvent {
    bool down;
    uint16_t virtual_key;
    uint16_t scan_code;
    uint16_t character;  // the UTF-16 character, 0 for none
    uint32_t control;    // dwControlKeyState
    uint8_t oem;         // the character in the OEM code page; 0 for none, or one it lacks
};

// The bits of dwControlKeyState.
enum : uint32_t {
    CON_RIGHT_ALT = 0x0001,
    CON_LEFT_ALT = 0x0002,
    CON_RIGHT_CTRL = 0x0004,
    CON_LEFT_CTRL = 0x0008,
    CON_SHIFT = 0x0010,
    CON_NUMLOCK = 0x0020,
    CON_SCROLLLOCK = 0x0040,
    CON_CAPSLOCK = 0x0080,
    CON_ENHANCED = 0x0100,
};

// Alt with keypad digits, as the BIOS composes them: the code typed so far.
struct AltKeypad {
    unsigned value;  // modulo 256
    bool digits;     // at least one digit typed since Alt went down
};

// The words of the key an event gives for the standard (00h/01h) and the
// enhanced (10h/11h) functions, 0 where a function gives none. False when the
// event gives no key: a release, a modifier or lock key, a key the BIOS
// ignores with either function. Releasing Alt after keypad digits gives the
// character they compose (00xxh), as the BIOS does. AltGr (right Alt with
// left Ctrl, as Windows reports it) gives the character it types with the
// key's scan code, as the BIOS of a keyboard with AltGr does; none when the
// code page lacks it.
bool console_key_words(AltKeypad* alt, const ConsoleKeyEvent& event, uint16_t* standard, uint16_t* enhanced);
