#include "platform/win32/host/key_event.h"

#include "platform/common/key_words.h"
#include "platform/win32/host/scan_codes.h"

namespace {

constexpr uint8_t NO_KEY = SCAN_NO_KEY;
// The 102-key keyboard's extra key beside left Shift, which the US table
// lacks: the BIOS gives it 565Ch, with Shift 567Ch.
constexpr uint8_t KEY_102 = KB_COUNT + 1;

// The key of a scan code (set 1, as the console reports it), with the
// enhanced flag or without (platform/win32/host/scan_codes.h, made from
// tools/bios-keys.tsv). The 102-key keyboard's extra key is no key of the
// US table.
uint8_t scan_key(uint16_t scan, bool flagged) {
    if (flagged) return scan < SCAN_ENHANCED_COUNT ? scan_enhanced_keys[scan] : NO_KEY;
    if (scan == 0x56) return KEY_102;
    return scan < SCAN_PLAIN_COUNT ? scan_plain_keys[scan] : NO_KEY;
}

enum : uint16_t {
    VK_BACK_ = 0x08,
    VK_TAB_ = 0x09,
    VK_CLEAR_ = 0x0C,
    VK_RETURN_ = 0x0D,
    VK_MENU_ = 0x12,
    VK_ESCAPE_ = 0x1B,
    VK_SPACE_ = 0x20,
    VK_PRIOR_ = 0x21,
    VK_DOWN_ = 0x28,
    VK_INSERT_ = 0x2D,
    VK_DELETE_ = 0x2E,
    VK_NUMPAD0_ = 0x60,
    VK_NUMPAD9_ = 0x69,
    VK_DECIMAL_ = 0x6E,
    VK_F1_ = 0x70,
    VK_F12_ = 0x7B,
    VK_LMENU_ = 0xA4,
    VK_RMENU_ = 0xA5,
};

// The US-layout keys of the punctuation characters, unshifted and shifted.
const char punctuation[] = "`-=[]\\;',./";
const char punctuation_shifted[] = "~_+{}|:\"<>?";
const uint8_t punctuation_keys[] = {KB_GRAVE,         KB_MINUS,     KB_EQUALS,    KB_LEFT_BRACKET,
                                    KB_RIGHT_BRACKET, KB_BACKSLASH, KB_SEMICOLON, KB_APOSTROPHE,
                                    KB_COMMA,         KB_PERIOD,    KB_SLASH};
const char digits_shifted[] = ")!@#$%^&*(";  // over 0 to 9

uint8_t digit_key(unsigned d) { return d == 0 ? static_cast<uint8_t>(KB_0) : static_cast<uint8_t>(KB_1 + d - 1); }

// A character without a key reported with it (a console that makes key
// events of text): the US-layout key that types it; *shift when the
// character is a shifted one.
uint8_t character_key(uint16_t c, bool* shift) {
    *shift = false;
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(KB_A + (c - 'a'));
    if (c >= 'A' && c <= 'Z') {
        *shift = true;
        return static_cast<uint8_t>(KB_A + (c - 'A'));
    }
    if (c >= '0' && c <= '9') return digit_key(c - '0');
    for (unsigned i = 0; i < 10; ++i)
        if (c == static_cast<unsigned char>(digits_shifted[i])) {
            *shift = true;
            return digit_key(i);
        }
    for (unsigned i = 0; i < sizeof punctuation_keys; ++i) {
        if (c == static_cast<unsigned char>(punctuation[i])) return punctuation_keys[i];
        if (c == static_cast<unsigned char>(punctuation_shifted[i])) {
            *shift = true;
            return punctuation_keys[i];
        }
    }
    switch (c) {
    case ' ': return KB_SPACE;
    case 0x08: return KB_BACKSPACE;
    case 0x09: return KB_TAB;
    case 0x0D: return KB_ENTER;
    case 0x1B: return KB_ESC;
    default: return NO_KEY;
    }
}

// The key of a virtual-key code, for an event without a scan code. Cursor
// keys are taken as the grey ones unless flagged as the keypad's.
uint8_t virtual_key(uint16_t vk, bool enhanced) {
    static const uint8_t navigation[] = {KB_PAGE_UP, KB_PAGE_DOWN, KB_END, KB_HOME, KB_LEFT, KB_UP, KB_RIGHT, KB_DOWN};
    static const uint8_t keypad[] = {KB_KP_INSERT, KB_KP_END,   KB_KP_DOWN, KB_KP_PAGE_DOWN, KB_KP_LEFT,
                                     KB_KP_5,      KB_KP_RIGHT, KB_KP_HOME, KB_KP_UP,        KB_KP_PAGE_UP};
    if (vk >= 'A' && vk <= 'Z') return static_cast<uint8_t>(KB_A + (vk - 'A'));
    if (vk >= '0' && vk <= '9') return digit_key(vk - '0');
    if (vk >= VK_F1_ && vk <= VK_F12_) return static_cast<uint8_t>(KB_F1 + (vk - VK_F1_));
    if (vk >= VK_PRIOR_ && vk <= VK_DOWN_) return navigation[vk - VK_PRIOR_];
    if (vk >= VK_NUMPAD0_ && vk <= VK_NUMPAD9_) return keypad[vk - VK_NUMPAD0_];
    switch (vk) {
    case VK_BACK_: return KB_BACKSPACE;
    case VK_TAB_: return KB_TAB;
    case VK_CLEAR_: return KB_KP_5;
    case VK_RETURN_: return enhanced ? KB_KP_ENTER : KB_ENTER;
    case VK_ESCAPE_: return KB_ESC;
    case VK_SPACE_: return KB_SPACE;
    case VK_INSERT_: return KB_INSERT;
    case VK_DELETE_: return KB_DELETE;
    case 0x6A: return KB_KP_MULTIPLY;
    case 0x6B: return KB_KP_PLUS;
    case 0x6D: return KB_KP_MINUS;
    case VK_DECIMAL_: return KB_KP_DELETE;
    case 0x6F: return KB_KP_DIVIDE;
    case 0xBA: return KB_SEMICOLON;
    case 0xBB: return KB_EQUALS;
    case 0xBC: return KB_COMMA;
    case 0xBD: return KB_MINUS;
    case 0xBE: return KB_PERIOD;
    case 0xBF: return KB_SLASH;
    case 0xC0: return KB_GRAVE;
    case 0xDB: return KB_LEFT_BRACKET;
    case 0xDC: return KB_BACKSLASH;
    case 0xDD: return KB_RIGHT_BRACKET;
    case 0xDE: return KB_APOSTROPHE;
    case 0xE2: return KEY_102;
    default: return NO_KEY;
    }
}

bool is_alt_key(const ConsoleKeyEvent& e) {
    return e.virtual_key == VK_MENU_ || e.virtual_key == VK_LMENU_ || e.virtual_key == VK_RMENU_ ||
           (e.virtual_key == 0 && e.scan_code == 0x38);
}

// The modifier that decides the word, as the BIOS checks them: Alt, Ctrl, Shift.
uint8_t modifier(uint32_t control) {
    if (control & (CON_LEFT_ALT | CON_RIGHT_ALT)) return KB_MOD_ALT;
    if (control & (CON_LEFT_CTRL | CON_RIGHT_CTRL)) return KB_MOD_CTRL;
    if (control & CON_SHIFT) return KB_MOD_SHIFT;
    return KB_MOD_NONE;
}

// The keypad keys that are digits with NumLock (and the point).
bool numeric_keypad(uint8_t key) { return key >= KB_KP_HOME && key <= KB_KP_DELETE; }

// The digit a keypad key stands for, -1 for the point.
int keypad_digit(uint8_t key) {
    static const int8_t digits[] = {7, 8, 9, 4, 5, 6, 1, 2, 3, 0, -1};
    return digits[key - KB_KP_HOME];
}

// Whether a keypad key gives its digit (the BIOS's word with Shift) or its
// cursor function. Windows tells by the virtual-key code: the digit, or the
// cursor key it sent (for NumLock on with Shift it lifts Shift first);
// without that, the BIOS's rule: NumLock swaps Shift.
bool keypad_gives_digit(const ConsoleKeyEvent& e) {
    const uint16_t vk = e.virtual_key;
    const bool numlock = e.control & CON_NUMLOCK;
    const bool shift = e.control & CON_SHIFT;
    if ((vk >= VK_NUMPAD0_ && vk <= VK_NUMPAD9_) || vk == VK_DECIMAL_) return true;
    if ((vk >= VK_PRIOR_ && vk <= VK_DOWN_) || vk == VK_INSERT_ || vk == VK_DELETE_ || vk == VK_CLEAR_)
        return !numlock && shift;
    return numlock != shift;
}

}  // namespace

bool console_key_words(AltKeypad* alt, const ConsoleKeyEvent& e, uint16_t* standard, uint16_t* enhanced) {
    *standard = 0;
    *enhanced = 0;
    if (is_alt_key(e)) {
        // Alt down begins a code on the keypad; Alt up after digits gives
        // it, unless it is 0.
        const bool digits = alt->digits;
        const unsigned code = alt->value;
        *alt = AltKeypad{0, false};
        if (e.down || !digits || code == 0) return false;
        *standard = *enhanced = static_cast<uint16_t>(code);
        return true;
    }
    if (!e.down) return false;

    const bool flagged = e.control & CON_ENHANCED;
    bool implied_shift = false;
    uint8_t key = NO_KEY;
    if (e.scan_code != 0)
        key = scan_key(e.scan_code, flagged);
    else if (e.virtual_key != 0)
        key = virtual_key(e.virtual_key, flagged);
    else
        key = character_key(e.character, &implied_shift);
    if (key == NO_KEY) return false;  // a modifier, a lock, or a key the BIOS has no word for

    if ((e.control & (CON_RIGHT_ALT | CON_LEFT_CTRL)) == (CON_RIGHT_ALT | CON_LEFT_CTRL) && e.character >= 0x20 &&
        e.scan_code != 0) {
        *alt = AltKeypad{0, false};
        const uint8_t typed = e.character < 0x80 ? static_cast<uint8_t>(e.character) : e.oem;
        if (typed == 0) return false;
        *standard = *enhanced = static_cast<uint16_t>((e.scan_code & 0xFF) << 8 | typed);
        return true;
    }

    uint8_t mod = modifier(e.control);
    if (mod == KB_MOD_ALT && key != KEY_102 && numeric_keypad(key) && keypad_digit(key) >= 0) {
        alt->value = (alt->value * 10 + static_cast<unsigned>(keypad_digit(key))) % 256;
        alt->digits = true;
        return false;
    }
    *alt = AltKeypad{0, false};  // any other key ends a code

    if (key == KEY_102) {
        if (mod > KB_MOD_SHIFT) return false;
        *standard = *enhanced = mod == KB_MOD_SHIFT ? 0x567C : 0x565C;
        return true;
    }
    // CapsLock swaps Shift for the letters, NumLock for the keypad's digits.
    if (key >= KB_A && key <= KB_Z && (e.control & CON_CAPSLOCK) && mod <= KB_MOD_SHIFT)
        mod = mod == KB_MOD_SHIFT ? KB_MOD_NONE : KB_MOD_SHIFT;
    if (numeric_keypad(key) && mod <= KB_MOD_SHIFT) mod = keypad_gives_digit(e) ? KB_MOD_SHIFT : KB_MOD_NONE;
    if (implied_shift && mod == KB_MOD_NONE) mod = KB_MOD_SHIFT;

    return key_words(KeyPress{key, mod}, standard, enhanced);
}
