/*
 * Turns the words of a settings line or command line into values stored through the pointers of a
 * switch table. The line is first cut up in place by split_args; getpar then matches each word
 * against the table's names and hands the matching row to set_bits or set_value. Numbers are
 * scanned into a Scan, stored in the row's field, and compared afterwards with what the field can
 * hold, which yields the notes. Failures leave through report, which fills the shared code and
 * message. These and the notes are globals, so a caller reads them before the next getpar call.
 */
#include "settings/switches.h"

#include <cstdio>
#include <cstring>

#include "platform/common/dos_case.h"
#include "platform/common/text_copy.h"

int16_t getpar_error = 0;
char getpar_message[256];
GetparNote getpar_notes[GETPAR_NOTES_MAX];
int getpar_note_count = 0;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The message is cut at 255 characters: a typed name can be that long, and
// the start of the message says what went wrong.
int16_t report(int16_t code, const char* format, const char* argument) {
    // Returns the code it was given, so that a caller can report and leave in one statement.
    getpar_error = code;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(getpar_message, sizeof getpar_message, format, argument);
#pragma GCC diagnostic pop
    return code;
}

// A conversion: the value, and what the text held besides.
struct Scan {
    uint32_t value;
    bool digits;     // at least one digit
    bool saturated;  // more than the range holds
    bool trailing;   // other characters after the digits, blanks aside
};

bool only_spaces(const char* s) {
    while (is_space(*s)) ++s;
    return *s == '\0';
}

// Signed decimal, saturated to the 32-bit range.
Scan to_signed(const char* s) {
    while (is_space(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    // The limit is for the magnitude, one higher below zero: "-2147483648" is exact, while
    // "2147483648" is cut to 2147483647 and marked saturated. In 64 bits, limit * 10 + 9 can't
    // overflow.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t value = 0;
    Scan scan{0, false, false, false};
    for (; *s >= '0' && *s <= '9'; ++s) {
        scan.digits = true;
        value = value * 10 + (*s - '0');
        if (value > limit) {
            value = limit;  // stays saturated for every later digit
            scan.saturated = true;
        }
    }
    scan.value = static_cast<uint32_t>(negative ? -value : value);
    scan.trailing = !only_spaces(s);
    return scan;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Unsigned hexadecimal, saturated to 0xFFFFFFFF.
Scan to_hex(const char* s) {
    while (is_space(*s)) ++s;
    if (*s == '+') ++s;
    // The prefix is skipped before digits are counted, so "0x" alone gives 0 with `digits` still
    // false.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
    uint64_t value = 0;
    Scan scan{0, false, false, false};
    for (int d; (d = hex_digit(*s)) >= 0; ++s) {
        scan.digits = true;
        value = value * 16 + static_cast<uint64_t>(d);
        if (value > 0xFFFFFFFFu) {
            // Clamping at each digit keeps the next value * 16 + 15 within 64 bits, however long
            // the text is.
            value = 0xFFFFFFFFu;
            scan.saturated = true;
        }
    }
    scan.value = static_cast<uint32_t>(value);
    scan.trailing = !only_spaces(s);
    return scan;
}

GetparNote* note(const SwitchDef* row, uint8_t kind, const char* value, int64_t stored) {
    // A full list drops further notes; parsing goes on unchanged, since the callers here ignore
    // the result.
    if (getpar_note_count == GETPAR_NOTES_MAX) return nullptr;
    GetparNote* n = &getpar_notes[getpar_note_count++];
    n->row = row;
    n->kind = kind;
    text_copy(n->value, sizeof n->value, value);
    n->stored = stored;
    return n;
}

// The number as the field holds it: its low bits, signed or not.
int64_t as_stored(const SwitchDef* row, uint32_t number) {
    const bool is_signed = (row->flags & SW_SIGNED) != 0;
    // The casts keep the low bits as the field will read them: 300 in an unsigned byte becomes 44,
    // 200 in a signed one -56.
    if (row->size == 1) return is_signed ? static_cast<int8_t>(number) : static_cast<uint8_t>(number);
    if (row->size == 2) return is_signed ? static_cast<int16_t>(number) : static_cast<uint16_t>(number);
    return is_signed ? static_cast<int32_t>(number) : static_cast<int64_t>(number);
}

void note_number(const SwitchDef* row, const char* value, const Scan& scan) {
    const int64_t stored = as_stored(row, scan.value);
    if (row->flags & SW_HEX) {
        if (!scan.digits || scan.trailing) note(row, GETPAR_NOTE_NOT_HEX, value, stored);
    } else if (!scan.digits) {
        note(row, GETPAR_NOTE_NO_DIGITS, value, stored);
    } else if (scan.trailing) {
        note(row, GETPAR_NOTE_TRAILING, value, stored);
    }
    int64_t number = scan.value;
    if (row->flags & SW_SIGNED) number = static_cast<int32_t>(scan.value);
    // Independent of the notes above, so one value can leave two: "70000x" in a signed 16-bit
    // field is noted as trailing and, since 4464 is what remains, as out of range.
    if (scan.saturated || stored != number) note(row, GETPAR_NOTE_RANGE, value, stored);
}

bool fits_number(uint16_t size) { return size == 1 || size == 2 || size == 4; }

// The low 8, 16 or 32 bits, by size (checked by the caller).
void store(void* variable, uint16_t size, uint32_t value) {
    if (size == 1) {
        const uint8_t v = static_cast<uint8_t>(value);
        memcpy(variable, &v, 1);
    } else if (size == 2) {
        const uint16_t v = static_cast<uint16_t>(value);
        memcpy(variable, &v, 2);
    } else {
        memcpy(variable, &value, 4);
    }
}

uint32_t load(const void* variable, uint16_t size) {
    if (size == 1) {
        uint8_t v;
        memcpy(&v, variable, 1);
        return v;
    }
    if (size == 2) {
        uint16_t v;
        memcpy(&v, variable, 2);
        return v;
    }
    uint32_t v;
    memcpy(&v, variable, 4);
    return v;
}

int16_t bad_row(const SwitchDef* row) {
    return report(GETPAR_BAD_ROW, "Switch '%s' has an invalid definition", row->name);
}

int16_t set_bits(const SwitchDef* row, bool on) {
    // The size is checked first because load and store treat whatever isn't 1 or 2 as four bytes.
    if (!row->variable || !fits_number(row->size)) return bad_row(row);
    const uint32_t old = load(row->variable, row->size);
    // Bits outside the mask survive, so several flags can share one variable: 0x05 with mask 0x04
    // cleared leaves 0x01.
    store(row->variable, row->size, on ? old | row->mask : old & ~row->mask);
    return 0;
}

int16_t set_value(const SwitchDef* row, char* value) {
    // Null means that neither "=" nor ":" was written. "/name=" gives an empty text instead, which
    // is accepted: it clears a string field, and stores 0 in a decimal one with a note.
    if (!value) return report(GETPAR_NO_VALUE, "Switch '%s' is required to have a value", row->name);
    if (!row->variable) return bad_row(row);
    if (row->flags & SW_STRING) {
        if (row->size < 1) return bad_row(row);
        if (row->flags & SW_UPPER) dos_strupr(value);
        char* out = static_cast<char*>(row->variable);
        size_t n = strlen(value);
        if (n > static_cast<size_t>(row->size - 1)) {
            // One byte is kept for the terminator: a text of 20 characters in a field of 16 keeps
            // 15, and the note records 15.
            n = row->size - 1;
            note(row, GETPAR_NOTE_CUT, value, static_cast<int64_t>(n));
        }
        memcpy(out, value, n);
        memset(out + n, 0, row->size - n);
        return 0;
    }
    Scan scan;
    if (row->flags & SW_SIGNED) {
        scan = to_signed(value);
    } else if (row->flags & SW_HEX) {
        scan = to_hex(value);
    } else {
        return bad_row(row);
    }
    if (!fits_number(row->size)) return bad_row(row);
    store(row->variable, row->size, scan.value);
    note_number(row, value, scan);
    return 0;
}

// A row's name begins with `typed` (`length` bytes), letters compared without case.
bool begins(const char* name, const char* typed, size_t length) {
    return dos_strnicmp(name, typed, static_cast<unsigned>(length)) == 0;
}

}  // namespace

int16_t getpar(const SwitchDef* table, char** argv, int16_t* position, int16_t argc) {
    char work[256];
    // Cleared per call, so that the notes belong to the words of this call alone.
    getpar_note_count = 0;
    while (*position < argc) {
        const char* arg = argv[*position];
        if (arg[0] != '/' && arg[0] != '-') return GETPAR_NOT_SWITCH;
        // Splitting, lower-casing and upper-casing happen in this copy; the caller's words stay as
        // written.
        text_copy(work, sizeof work, arg + 1);

        char* value = nullptr;
        char* equals = strchr(work, '=');
        char* colon = strchr(work, ':');
        // The earlier separator splits, and the later one belongs to the value: "/ifn=C:\X" gives
        // "C:\X", "/sem:A=B" gives "A=B".
        char* split = equals && colon ? (equals < colon ? equals : colon) : (equals ? equals : colon);
        if (split) {
            *split = '\0';
            value = split + 1;
        }
        // The split has already ended the string after the name, so the value keeps its letter
        // case.
        dos_strlwr(work);
        // A word with a value is not tried as a "no" form.
        const char* negated = !value && work[0] == 'n' && work[1] == 'o' ? work + 2 : nullptr;

        const SwitchDef* found = nullptr;
        bool found_negated = false;
        const size_t typed = strlen(work);
        const size_t typed_negated = negated ? typed - 2 : 0;
        for (const SwitchDef* row = table; row->name; ++row) {
            bool plain = begins(row->name, work, typed);
            bool no_form = !plain && negated && (row->flags & SW_ONOFF) && begins(row->name, negated, typed_negated);
            if (!plain && !no_form) continue;
            // A second matching row ends the call even when the typed name equals one of them in
            // full: with rows "key" and "keyboard", "/key" is ambiguous. A table whose full names
            // must work can't hold a name that begins another.
            if (found) return report(GETPAR_AMBIGUOUS, "Ambiguos switch specified: '%s'", work);
            found = row;
            found_negated = no_form;
        }
        if (!found) return report(GETPAR_UNKNOWN, "Unknown switch specified: '%s'", work);

        int16_t result;
        if (found_negated) {
            result = set_bits(found, false);
        } else if (found->flags & SW_VALUE) {
            result = set_value(found, value);
        } else {
            result = set_bits(found, true);
        }
        if (result != 0) return result;
        // Reached after a success only, so on failure the position still points at the offending
        // word.
        ++*position;
    }
    return 0;
}

char* trim(char* text) {
    char* end = text + strlen(text);
    while (end > text && is_blank(end[-1])) *--end = '\0';
    while (is_blank(*text)) ++text;
    return text;
}

int16_t split_args(char* text, char** argv, uint16_t capacity) {
    // No room at all: nothing is split and nothing written.
    if (capacity == 0) return 0;
    char* p = trim(text);
    if (*p == '\0') return 0;
    int16_t count = 0;
    argv[count++] = p;
    // A full array ends the splitting at once; the last argument keeps the rest of the text with
    // its separators and quotes.
    if (count >= capacity) return count;

    bool quoted = false;
    for (;;) {
        const char c = *p;
        if (c == '\0') return count;
        if (c == '"') {
            // A quote that opens an argument is skipped by moving the argument's start, without
            // shifting the text.
            if (!quoted && p == argv[count - 1]) {
                argv[count - 1] = ++p;
                quoted = true;
                continue;
            }
            const char next = p[1];
            if (quoted && (next == ' ' || next == '\t' || next == ',' || next == '\n' || next == '\0')) {
                *p++ = '\0';
                quoted = false;
                continue;
            }
            // A quote inside a word is removed by closing the gap, and p then stands on the
            // character after it: a"b c"d becomes the single argument ab cd.
            memmove(p, p + 1, strlen(p + 1) + 1);
            if (!quoted) {
                quoted = true;
            } else if (*p == '"') {
                ++p;  // a doubled quote inside quotes stands for itself
            } else {
                quoted = false;
            }
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t' || c == ',' || c == '\n')) {
            *p = '\0';
            // Blanks after a separator are swallowed here, but a further comma is not: "a,  b"
            // gives two arguments, "a,,b" three with an empty one in the middle.
            p = trim(p + 1);
            if (*p != '\0') {
                argv[count++] = p;
                if (count >= capacity) return count;
            }
            continue;
        }
        ++p;
    }
}
