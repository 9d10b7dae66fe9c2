#include "platform/posix/host/key_decode.h"

// What a terminal sends, and the PC key taken for it:
// - printable ASCII: the US-layout key that types it, Shift for the shifted
//   characters (CapsLock cannot be seen: 'A' is always Shift-A);
// - control bytes: Ctrl with the key of the character 40h above, except
//   Tab (09h), Enter (0Dh), Esc (1Bh), NUL = Ctrl-2, and DEL/BS, one of which
//   is Backspace (the terminal's erase character) and the other Ctrl-Backspace;
// - ESC before a key: Alt with that key;
// - a UTF-8 character is no PC key. Bytes with the 8th bit set that are no
//   UTF-8 character come in runs, and a run is one unit: a byte on its own
//   is Alt with its 7-bit key (a terminal that sends Alt as the 8th bit), a
//   longer run is text in another encoding or line noise and is passed over,
//   so that it can't fill the buffer or type a bound key;
// - CSI and SS3 sequences of xterm, the Linux console and rxvt, with the
//   xterm modifier parameter; cursor keys are the grey keys;
// - what a terminal sends that is no key (its answers to queries, mouse
//   reports, paste markers, OSC, DCS, SOS, PM and APC strings) is one unit
//   each and passed over whole, as is a broken CSI up to its final byte.
// Of several modifiers the strongest decides, as in the BIOS: Alt, Ctrl, Shift.

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BS = 0x08;
constexpr unsigned char DEL = 0x7F;
constexpr unsigned MAX_PARAMS = 4;

struct Decoded {
    int result;
    unsigned used;
    KeyPress key;
};

Decoded more() { return {KEY_DECODE_MORE, 0, {0, 0}}; }
Decoded drop(unsigned used) { return {KEY_DECODE_NONE, used, {0, 0}}; }
Decoded key(unsigned used, uint8_t id, uint8_t mod) { return {KEY_DECODE_KEY, used, {id, mod}}; }

Decoded with_mod(Decoded d, uint8_t mod) {
    if (d.result == KEY_DECODE_KEY && mod > d.key.mod) d.key.mod = mod;
    return d;
}

// The US-layout keys of the punctuation and digits: unshifted, shifted.
struct CharPair {
    char plain;
    char shifted;
    uint8_t key;
};
constexpr CharPair char_pairs[] = {
    {'`', '~', KB_GRAVE},
    {'1', '!', KB_1},
    {'2', '@', KB_2},
    {'3', '#', KB_3},
    {'4', '$', KB_4},
    {'5', '%', KB_5},
    {'6', '^', KB_6},
    {'7', '&', KB_7},
    {'8', '*', KB_8},
    {'9', '(', KB_9},
    {'0', ')', KB_0},
    {'-', '_', KB_MINUS},
    {'=', '+', KB_EQUALS},
    {'[', '{', KB_LEFT_BRACKET},
    {']', '}', KB_RIGHT_BRACKET},
    {'\\', '|', KB_BACKSLASH},
    {';', ':', KB_SEMICOLON},
    {'\'', '"', KB_APOSTROPHE},
    {',', '<', KB_COMMA},
    {'.', '>', KB_PERIOD},
    {'/', '?', KB_SLASH},
};

// The key of one 7-bit character.
bool char_key(unsigned c, unsigned char erase, KeyPress* out) {
    if (c >= 'a' && c <= 'z') {
        *out = {static_cast<uint8_t>(KB_A + (c - 'a')), KB_MOD_NONE};
        return true;
    }
    if (c >= 'A' && c <= 'Z') {
        *out = {static_cast<uint8_t>(KB_A + (c - 'A')), KB_MOD_SHIFT};
        return true;
    }
    for (const CharPair& p : char_pairs) {
        if (c == static_cast<unsigned char>(p.plain)) {
            *out = {p.key, KB_MOD_NONE};
            return true;
        }
        if (c == static_cast<unsigned char>(p.shifted)) {
            *out = {p.key, KB_MOD_SHIFT};
            return true;
        }
    }
    switch (c) {
    case ' ': *out = {KB_SPACE, KB_MOD_NONE}; return true;
    case 0x00: *out = {KB_2, KB_MOD_CTRL}; return true;  // Ctrl-2, Ctrl-@, Ctrl-Space: Ctrl-2 has a word
    case 0x09: *out = {KB_TAB, KB_MOD_NONE}; return true;
    case 0x0D: *out = {KB_ENTER, KB_MOD_NONE}; return true;
    case ESC: *out = {KB_ESC, KB_MOD_NONE}; return true;
    case 0x1C: *out = {KB_BACKSLASH, KB_MOD_CTRL}; return true;
    case 0x1D: *out = {KB_RIGHT_BRACKET, KB_MOD_CTRL}; return true;
    case 0x1E: *out = {KB_6, KB_MOD_CTRL}; return true;
    case 0x1F: *out = {KB_MINUS, KB_MOD_CTRL}; return true;
    case BS:
    case DEL:
        // Terminals whose Backspace sends DEL send BS for Ctrl-Backspace, and
        // the other way round; Ctrl-H, which also sends BS, reads the same.
        *out = {KB_BACKSPACE, c == (erase == BS ? BS : DEL) ? KB_MOD_NONE : KB_MOD_CTRL};
        return true;
    default: break;
    }
    if (c >= 0x01 && c <= 0x1A) {
        *out = {static_cast<uint8_t>(KB_A + (c - 1)), KB_MOD_CTRL};
        return true;
    }
    return false;
}

Decoded char_decoded(unsigned used, unsigned c, unsigned char erase) {
    KeyPress k;
    if (!char_key(c, erase, &k)) return drop(used);
    return key(used, k.key, k.mod);
}

// A key that a CSI u or modifyOtherKeys report gives by its character code.
Decoded code_decoded(unsigned used, unsigned code, uint8_t mod) {
    KeyPress k;
    if (code == BS || code == DEL) {
        k = {KB_BACKSPACE, KB_MOD_NONE};
    } else if (code > 0x7F || !char_key(code, DEL, &k)) {
        return drop(used);
    }
    return with_mod(key(used, k.key, k.mod), mod);
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
uint8_t xterm_mod(unsigned param) {
    if (param < 2) return KB_MOD_NONE;
    const unsigned bits = param - 1;
    if (bits & (2 | 8)) return KB_MOD_ALT;
    if (bits & 4) return KB_MOD_CTRL;
    if (bits & 1) return KB_MOD_SHIFT;
    return KB_MOD_NONE;
}

// The length of the UTF-8 sequence at bytes[0] (0 when it begins none),
// and whether the bytes present so far are valid.
unsigned utf8_length(const unsigned char* bytes, unsigned n, bool* valid_so_far) {
    const unsigned char c = bytes[0];
    unsigned len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    }
    *valid_so_far = len != 0;
    for (unsigned i = 1; i < len && i < n && *valid_so_far; ++i) {
        const unsigned char b = bytes[i];
        *valid_so_far = i == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    }
    return len;
}

// Whether bytes[0] begins a UTF-8 character; *waits when only more bytes
// can tell.
bool utf8_char(const unsigned char* bytes, unsigned n, bool complete, bool* waits, unsigned* len) {
    bool valid;
    *len = utf8_length(bytes, n, &valid);
    *waits = valid && n < *len && !complete;
    return valid && n >= *len;
}

// A byte with the 8th bit set: a UTF-8 character (no key), or a run of bytes
// that are none, which ends at a byte below 80h or a character.
Decoded decode_high(const unsigned char* bytes, unsigned n, bool complete, unsigned char erase) {
    bool waits;
    unsigned len;
    if (utf8_char(bytes, n, complete, &waits, &len)) return drop(len);
    if (waits) return more();
    unsigned run = 1;
    while (run < n && run < KEY_SEQUENCE_MAX && bytes[run] >= 0x80) {
        if (utf8_char(bytes + run, n - run, complete, &waits, &len)) break;
        if (waits) return more();
        ++run;
    }
    if (run == n && !complete) return more();  // the run may go on
    if (run > 1) return drop(run);
    return with_mod(char_decoded(1, bytes[0] & 0x7Fu, erase), KB_MOD_ALT);
}

// The keys of "CSI n ~" (also with rxvt's $ ^ @ finals).
bool tilde_key(unsigned n, KeyPress* out) {
    static const struct {
        uint8_t number;
        uint8_t key;
        uint8_t mod;
    } keys[] = {
        {1, KB_HOME, KB_MOD_NONE},
        {2, KB_INSERT, KB_MOD_NONE},
        {3, KB_DELETE, KB_MOD_NONE},
        {4, KB_END, KB_MOD_NONE},
        {5, KB_PAGE_UP, KB_MOD_NONE},
        {6, KB_PAGE_DOWN, KB_MOD_NONE},
        {7, KB_HOME, KB_MOD_NONE},
        {8, KB_END, KB_MOD_NONE},
        {11, KB_F1, KB_MOD_NONE},
        {12, KB_F2, KB_MOD_NONE},
        {13, KB_F3, KB_MOD_NONE},
        {14, KB_F4, KB_MOD_NONE},
        {15, KB_F5, KB_MOD_NONE},
        {17, KB_F6, KB_MOD_NONE},
        {18, KB_F7, KB_MOD_NONE},
        {19, KB_F8, KB_MOD_NONE},
        {20, KB_F9, KB_MOD_NONE},
        {21, KB_F10, KB_MOD_NONE},
        {23, KB_F11, KB_MOD_NONE},
        {24, KB_F12, KB_MOD_NONE},
        // F13-F20, which rxvt and the Linux console send for Shift-F3 to Shift-F10
        {25, KB_F3, KB_MOD_SHIFT},
        {26, KB_F4, KB_MOD_SHIFT},
        {28, KB_F5, KB_MOD_SHIFT},
        {29, KB_F6, KB_MOD_SHIFT},
        {31, KB_F7, KB_MOD_SHIFT},
        {32, KB_F8, KB_MOD_SHIFT},
        {33, KB_F9, KB_MOD_SHIFT},
        {34, KB_F10, KB_MOD_SHIFT},
    };
    for (const auto& k : keys) {
        if (k.number == n) {
            *out = {k.key, k.mod};
            return true;
        }
    }
    return false;
}

// The key of a final byte shared by CSI and SS3 forms (cursor and F1-F4).
bool letter_key(unsigned char final_byte, KeyPress* out) {
    switch (final_byte) {
    case 'A': *out = {KB_UP, KB_MOD_NONE}; return true;
    case 'B': *out = {KB_DOWN, KB_MOD_NONE}; return true;
    case 'C': *out = {KB_RIGHT, KB_MOD_NONE}; return true;
    case 'D': *out = {KB_LEFT, KB_MOD_NONE}; return true;
    case 'H': *out = {KB_HOME, KB_MOD_NONE}; return true;
    case 'F': *out = {KB_END, KB_MOD_NONE}; return true;
    case 'E': *out = {KB_KP_5, KB_MOD_NONE}; return true;  // keypad 5 with NumLock off
    case 'P': *out = {KB_F1, KB_MOD_NONE}; return true;
    case 'Q': *out = {KB_F2, KB_MOD_NONE}; return true;
    case 'R': *out = {KB_F3, KB_MOD_NONE}; return true;
    case 'S': *out = {KB_F4, KB_MOD_NONE}; return true;
    default: return false;
    }
}

// rxvt's a-d finals: Shift (after CSI) or Ctrl (after SS3) with an arrow.
bool rxvt_arrow(unsigned char final_byte, uint8_t mod, KeyPress* out) {
    static const uint8_t arrows[] = {KB_UP, KB_DOWN, KB_RIGHT, KB_LEFT};
    if (final_byte < 'a' || final_byte > 'd') return false;
    *out = {arrows[final_byte - 'a'], mod};
    return true;
}

// Keys of the application keypad (SS3 forms). The digits and the point are
// the NumLock-on keypad, which the BIOS gives as the shifted NumLock-off word.
bool keypad_key(unsigned char final_byte, KeyPress* out) {
    static const uint8_t digits[] = {KB_KP_INSERT, KB_KP_END,   KB_KP_DOWN, KB_KP_PAGE_DOWN, KB_KP_LEFT,
                                     KB_KP_5,      KB_KP_RIGHT, KB_KP_HOME, KB_KP_UP,        KB_KP_PAGE_UP};
    if (final_byte >= 'p' && final_byte <= 'y') {
        *out = {digits[final_byte - 'p'], KB_MOD_SHIFT};
        return true;
    }
    switch (final_byte) {
    case 'M': *out = {KB_KP_ENTER, KB_MOD_NONE}; return true;
    case 'j': *out = {KB_KP_MULTIPLY, KB_MOD_NONE}; return true;
    case 'k': *out = {KB_KP_PLUS, KB_MOD_NONE}; return true;
    case 'm': *out = {KB_KP_MINUS, KB_MOD_NONE}; return true;
    case 'o': *out = {KB_KP_DIVIDE, KB_MOD_NONE}; return true;
    case 'n': *out = {KB_KP_DELETE, KB_MOD_SHIFT}; return true;
    default: return false;
    }
}

// The parameters of a control sequence: numbers separated by ';' (of a
// ':'-separated group only the first counts); empty ones are 0.
struct Params {
    unsigned value[MAX_PARAMS];
    unsigned count;
    bool odd;  // a private marker or more parameters than kept
};

Params parse_params(const unsigned char* p, unsigned n) {
    Params ps{};
    if (n > 0 && p[0] >= '<' && p[0] <= '?') ps.odd = true;
    ps.count = n > 0 ? 1 : 0;
    bool sub = false;
    for (unsigned i = 0; i < n && !ps.odd; ++i) {
        const unsigned char c = p[i];
        if (c == ';') {
            sub = false;
            if (++ps.count > MAX_PARAMS) ps.odd = true;
        } else if (c == ':') {
            sub = true;
        } else if (c >= '0' && c <= '9') {
            unsigned& v = ps.value[ps.count - 1];
            if (!sub && v < 100000) v = v * 10 + (c - '0');
        } else {
            ps.odd = true;
        }
    }
    return ps;
}

// The modifier parameter of the forms "CSI 1 ; m X" and "CSI n ; m ~".
uint8_t second_mod(const Params& ps) { return xterm_mod(ps.count >= 2 ? ps.value[1] : 0); }

Decoded csi_key(unsigned used, const Params& ps, unsigned char final_byte) {
    if (ps.odd) return drop(used);
    KeyPress k;
    switch (final_byte) {
    case '~':
    case '$':
    case '^':
    case '@': {
        if (ps.count == 0) return drop(used);
        if (final_byte == '~' && ps.value[0] == 27 && ps.count == 3)  // modifyOtherKeys
            return code_decoded(used, ps.value[2], xterm_mod(ps.value[1]));
        if (!tilde_key(ps.value[0], &k)) return drop(used);
        uint8_t mod = second_mod(ps);
        if (final_byte == '$') mod = KB_MOD_SHIFT;
        if (final_byte == '^' || final_byte == '@') mod = KB_MOD_CTRL;  // @ is Ctrl-Shift: Ctrl wins
        return with_mod(key(used, k.key, k.mod), mod);
    }
    case 'u':  // "CSI code ; m u"
        if (ps.count == 0) return drop(used);
        return code_decoded(used, ps.value[0], second_mod(ps));
    case 'Z': return with_mod(key(used, KB_TAB, KB_MOD_SHIFT), second_mod(ps));
    default: break;
    }
    if (rxvt_arrow(final_byte, KB_MOD_SHIFT, &k) && ps.count == 0) return key(used, k.key, k.mod);
    if (letter_key(final_byte, &k) && (ps.count == 0 || ps.value[0] <= 1))
        return with_mod(key(used, k.key, k.mod), second_mod(ps));
    return drop(used);
}

// Parameter bytes are 30h-3Fh, intermediates 20h-2Fh, the final 40h-7Eh;
// rxvt ends some sequences with '$', taken as a final here.
bool is_param_byte(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate_byte(unsigned char c) { return c >= 0x20 && c <= 0x2F && c != '$'; }
bool is_final_byte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || c == '$'; }

// A broken CSI is passed over up to its final byte, or up to an ESC, which
// starts the next key; one with no end in KEY_SEQUENCE_MAX bytes is
// dropped that far.
Decoded skip_broken(const unsigned char* bytes, unsigned at, unsigned n, bool complete) {
    for (unsigned i = at; i < n && i < KEY_SEQUENCE_MAX; ++i) {
        if (bytes[i] == ESC) return drop(i);
        if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) return drop(i + 1);
    }
    if (n >= KEY_SEQUENCE_MAX) return drop(KEY_SEQUENCE_MAX);
    return complete ? drop(n) : more();
}

// An X10 mouse report: "ESC [ M" and three bytes (button, column, row).
Decoded decode_mouse(unsigned n, bool complete) {
    if (n >= 6) return drop(6);
    return complete ? drop(n) : more();
}

// After "ESC [". A byte that cannot stand in a CSI breaks it.
Decoded decode_csi(const unsigned char* bytes, unsigned n, bool complete) {
    if (n == 2) return complete ? key(2, KB_LEFT_BRACKET, KB_MOD_ALT) : more();
    if (bytes[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
        if (n == 3) return complete ? drop(3) : more();
        if (bytes[3] >= 'A' && bytes[3] <= 'E') return key(4, static_cast<uint8_t>(KB_F1 + (bytes[3] - 'A')), 0);
        return drop(is_final_byte(bytes[3]) ? 4 : 3);
    }
    if (bytes[2] == 'M') return decode_mouse(n, complete);
    unsigned i = 2;
    while (i < n && is_param_byte(bytes[i])) ++i;
    const unsigned params_end = i;
    bool intermediates = false;
    while (i < n && is_intermediate_byte(bytes[i])) {
        intermediates = true;
        ++i;
    }
    if (i >= KEY_SEQUENCE_MAX) return drop(KEY_SEQUENCE_MAX);
    if (i == n) return complete ? drop(n) : more();
    if (!is_final_byte(bytes[i])) {
        if (i == 2) return key(2, KB_LEFT_BRACKET, KB_MOD_ALT);  // Alt-[ then the next key
        return skip_broken(bytes, i, n, complete);
    }
    if (intermediates) return drop(i + 1);
    return csi_key(i + 1, parse_params(bytes + 2, params_end - 2), bytes[i]);
}

// OSC, DCS, SOS, PM and APC strings, which end with BEL or ST (ESC \).
bool is_string_start(unsigned char c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

// A string is taken only whole: its introducer without an end is the Alt
// key it is too (Alt-P, Alt-]), so an Alt key typed just before others
// stays a key. One with no end in KEY_SEQUENCE_MAX bytes is dropped that far.
Decoded decode_string(const unsigned char* bytes, unsigned n, bool complete, unsigned char erase) {
    for (unsigned i = 2; i < n && i < KEY_SEQUENCE_MAX; ++i) {
        if (bytes[i] == 0x07) return drop(i + 1);
        if (bytes[i] != ESC) continue;
        if (i + 1 == n && !complete) return more();
        if (i + 1 < n && bytes[i + 1] == '\\') return drop(i + 2);
        return with_mod(char_decoded(2, bytes[1], erase), KB_MOD_ALT);
    }
    if (n >= KEY_SEQUENCE_MAX) return drop(KEY_SEQUENCE_MAX);
    return complete ? with_mod(char_decoded(2, bytes[1], erase), KB_MOD_ALT) : more();
}

// After "ESC O": F1-F4, cursor keys in application mode, the application
// keypad and rxvt's Ctrl arrows; some terminals put a modifier digit first.
Decoded decode_ss3(const unsigned char* bytes, unsigned n, bool complete) {
    if (n == 2) return complete ? key(2, KB_O, KB_MOD_ALT) : more();
    unsigned i = 2;
    while (i < n && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
    if (i == n) return complete ? drop(n) : more();
    const unsigned char f = bytes[i];
    if (f < 0x40 || f > 0x7E) {
        if (i == 2) return key(2, KB_O, KB_MOD_ALT);
        return drop(i);
    }
    const Params ps = parse_params(bytes + 2, i - 2);
    // More parameters than kept: count is past the array, as in CSI.
    if (ps.odd) return drop(i + 1);
    const uint8_t mod = xterm_mod(ps.count > 0 ? ps.value[ps.count - 1] : 0);
    KeyPress k;
    if (rxvt_arrow(f, KB_MOD_CTRL, &k) || letter_key(f, &k) || keypad_key(f, &k))
        return with_mod(key(i + 1, k.key, k.mod), mod);
    return drop(i + 1);
}

Decoded decode_escape(const unsigned char* bytes, unsigned n, bool complete, unsigned char erase) {
    if (n == 1) return complete ? key(1, KB_ESC, KB_MOD_NONE) : more();
    const unsigned char b = bytes[1];
    if (b == '[') return decode_csi(bytes, n, complete);
    if (b == 'O') return decode_ss3(bytes, n, complete);
    if (is_string_start(b)) return decode_string(bytes, n, complete, erase);
    if (b == ESC) {
        // Alt with a key that is itself a sequence (ESC ESC [ A), or Alt-Esc.
        if (n == 2) return complete ? key(2, KB_ESC, KB_MOD_ALT) : more();
        if (bytes[2] != '[' && bytes[2] != 'O') return key(2, KB_ESC, KB_MOD_ALT);
        Decoded d = decode_escape(bytes + 1, n - 1, complete, erase);
        if (d.result != KEY_DECODE_MORE) ++d.used;
        return with_mod(d, KB_MOD_ALT);
    }
    if (b >= 0x80) {
        Decoded d = decode_high(bytes + 1, n - 1, complete, erase);
        if (d.result != KEY_DECODE_MORE) ++d.used;
        return with_mod(d, KB_MOD_ALT);
    }
    return with_mod(char_decoded(2, b, erase), KB_MOD_ALT);
}

}  // namespace

int key_decode(const unsigned char* bytes, unsigned n, bool complete, unsigned char erase, unsigned* used,
               KeyPress* out) {
    *used = 0;
    if (n == 0) return KEY_DECODE_MORE;
    if (n >= KEY_SEQUENCE_MAX) complete = true;
    Decoded d;
    if (bytes[0] == ESC) {
        d = decode_escape(bytes, n, complete, erase);
    } else if (bytes[0] >= 0x80) {
        d = decode_high(bytes, n, complete, erase);
    } else {
        d = char_decoded(1, bytes[0], erase);
    }
    *used = d.used;
    if (d.result == KEY_DECODE_KEY) *out = d.key;
    return d.result;
}
