/*
 * Turns a warning record into one line of text. The record's code picks a format, and each name in
 * braces in that format is replaced by a value worked out from the record. warning_text walks the
 * format, passing the plain stretches to append and the names to append_field, which finds the
 * name in a table of small functions and appends what the function wrote. Wording and values are
 * therefore both table rows, and the walk itself knows no particular warning. The position in the
 * output travels through the walk in a Composed, which also cuts the text at the caller's size.
 */
#include "check/warning_text.h"

#include <cstdio>
#include <cstring>

#include "check/check_takes.h"
#include "console/console.h"
#include "console/exit_codes.h"
#include "fdsys/fd_setup.h"
#include "settings/key_entry.h"

namespace {

// The value of one field of a warning, as its text shows it.
typedef void (*FieldText)(const CheckWarning* w, char* out, unsigned size);

// A function of its own rather than a lambda in the table, so that the
// table's initialiser names no other file's constant.
void setup_name(const CheckWarning*, char* out, unsigned size) { std::snprintf(out, size, "%s", FD_SETUP_NAME); }

// Several rows read the same member in different ways, because `number` and `where` mean something
// else from one warning code to the next: 2460 gives {n} 2460, but {hour} 24 and {minute} 60. A
// format may only name fields that suit its code. Each function must leave its buffer terminated,
// since append_field measures the value with strlen.
const struct {
    const char* name;
    FieldText text;
} WARNING_FIELDS[] = {
    // The settings line (from 1) or the record (from 0).
    {"line", [](const CheckWarning* w, char* out, unsigned size) { std::snprintf(out, size, "%d", int{w->where}); }},
    {"switch", [](const CheckWarning* w, char* out,
                  unsigned size) { std::snprintf(out, size, "%s", w->row && w->row->name ? w->row->name : "?"); }},
    {"text", [](const CheckWarning* w, char* out, unsigned size) { con_plain(w->text, out, size); }},
    {"n", [](const CheckWarning* w, char* out,
             unsigned size) { std::snprintf(out, size, "%lld", static_cast<long long>(w->number)); }},
    // The number as a key word.
    {"word", [](const CheckWarning* w, char* out,
                unsigned size) { std::snprintf(out, size, "%04llx", static_cast<long long>(w->number)); }},
    // The number as a script sees it.
    {"low", [](const CheckWarning* w, char* out,
               unsigned size) { std::snprintf(out, size, "%lld", static_cast<long long>(w->number & 0xFF)); }},
    // The number written hhmm.
    {"hour", [](const CheckWarning* w, char* out,
                unsigned size) { std::snprintf(out, size, "%02lld", static_cast<long long>(w->number / 100)); }},
    {"minute", [](const CheckWarning* w, char* out,
                  unsigned size) { std::snprintf(out, size, "%02lld", static_cast<long long>(w->number % 100)); }},
    // What the number means as one of the program's own exit codes.
    {"meaning",
     [](const CheckWarning* w, char* out, unsigned size) {
         // Null means that the low 8 bits are none of the program's own codes; it must not reach
         // %s, so a question mark stands in.
         const char* meaning = own_code_meaning(w->number);
         std::snprintf(out, size, "%s", meaning ? meaning : "?");
     }},
    // The built-in key that takes the key word.
    {"built-in",
     [](const CheckWarning* w, char* out, unsigned size) {
         // A key word has 16 bits while the number has 64, so the cast keeps the low 16 only.
         const char* name = built_in_key_name(static_cast<uint16_t>(w->number));
         std::snprintf(out, size, "%s", name ? name : "?");
     }},
    {"failed-start",
     [](const CheckWarning*, char* out, unsigned size) { std::snprintf(out, size, "%d", EXIT_STARTUP_FAILED); }},
    {"setup", setup_name},
    // The number of seconds since a take, when known.
    {"age",
     [](const CheckWarning* w, char* out, unsigned size) {
         // The fallback is written first and overwritten only when the age is known. A negative
         // number means unknown, and the sentence then reads "some time ago".
         std::snprintf(out, size, "some time");
         if (w->number >= 0) age_text(w->number, out, size);
     }},
    // The variable of a blank (the number), and where the blank is (`where`).
    {"variable", [](const CheckWarning* w, char* out,
                    unsigned size) { std::snprintf(out, size, "%s", blank_variable(w->number)); }},
    {"blank-at",
     [](const CheckWarning* w, char* out, unsigned size) {
         // Here `where` is no line number: 3 is both ends, 1 the start and any other value the
         // end. The words continue "has a blank at its", which is why the text for both repeats
         // "its".
         std::snprintf(out, size, "%s", w->where == 3 ? "start and its end" : w->where == 1 ? "start" : "end");
     }},
    {"channels", [](const CheckWarning*, char* out, unsigned size) { con_channel_list(out, size); }},
    {"default-channel", [](const CheckWarning*, char* out,
                           unsigned size) { std::snprintf(out, size, "%s", con_channel_name(CON_VIDEO_DEFAULT)); }},
};

// Each warning's text, with its fields named in braces.
const struct {
    // Rows are found by code and not by position, so their order is free; if a code had two rows,
    // the first would win.
    uint8_t code;
    // Not a printf format: a percent sign is copied as it stands. A name in braces that
    // WARNING_FIELDS lacks leaves nothing in the text, so a misspelt field disappears silently.
    const char* format;
} WARNING_FORMATS[] = {
    {CW_NO_DIGITS, "line {line}: /{switch}={text} has no digits: {n} is used"},
    {CW_TRAILING, "line {line}: /{switch}={text} has characters after its digits: {n} is used"},
    {CW_NOT_HEX, "line {line}: /{switch}={text} has characters that are not hexadecimal: {word}h is used"},
    {CW_RANGE, "line {line}: /{switch}={text} does not fit the setting: {n} is kept"},
    {CW_CUT, "line {line}: /{switch}={text} is longer than {n} characters: the rest is dropped"},
    {CW_DOES_NOTHING, "line {line}: neither a key (/key, /scancode) nor a /semaphore: it does nothing"},
    {CW_KEY_NO_NAME, "line {line}: a key without /key: it can never fire"},
    {CW_KEY_NO_ERRORLEVEL, "line {line}: key {text} has errorlevel 0: it can never fire"},
    {CW_KEY_NO_SCANCODE,
     "line {line}: key {text} has no /scancode: it is bound to key word 0000h, and Alt-K doesn't list it"},
    {CW_KEY_BUILT_IN, "line {line}: key {text} is bound to {word}h, which {built-in} takes first: it never fires"},
    {CW_ERRORLEVEL_LOW_BITS, "line {line}: errorlevel {n}: a script sees its low 8 bits, {low}"},
    {CW_ERRORLEVEL_RESERVED, "line {line}: errorlevel {n} is one the program itself ends with ({meaning})"},
    {CW_SEMAPHORE_DIR_MISSING, "line {line}: the semaphore's directory doesn't exist: {text}"},
    {CW_IFNOTEXIST_DIR_MISSING,
     "line {line}: the /ifnotexist file's directory doesn't exist, so the entry is never held: {text}"},
    {CW_SEMAPHORE_UNSEARCHABLE,
     "line {line}: semaphore {text} is too long with the semaphore directory: it is never searched"},
    {CW_KEY_ENHANCED_ONLY,
     "line {line}: key {text} is bound to {word}h, which only the enhanced keyboard gives, and {setup} doesn't "
     "select it (the option enhanced_keyboard): it never fires"},
    {CW_KEY_DUPLICATE,
     "line {line}: key {text} is bound to the same key word as line {n}, which fires first: it never fires"},
    {CW_SEMAPHORE_LEVEL_ZERO,
     "line {line}: semaphore {text} has no /errorlevel, and the extension of its files holds no digits: the "
     "script sees errorlevel 0"},
    {CW_FDXIT_DIR_TOO_LONG,
     "semaphore dir {text} is too long for FDXIT{n}.* behind it (127 characters): FD exit semaphores are not "
     "watched"},
    {CW_FDXIT_NO_DRIVE, "semaphore dir {text}: FD exit semaphores are not watched"},
    {CW_FDXIT_DIR_MISSING, "semaphore dir {text} doesn't exist: FD exit semaphores are not watched"},
    {CW_VIDEO_UNKNOWN, "VIDEO={text} is not a console channel ({channels}): {default-channel} is used"},
    {CW_EVENT_NO_DAY, "record {line}: an exit event with no day bit: it never runs"},
    {CW_EVENT_NO_TIME, "record {line}: {hour}:{minute} is not a time of day (00:00 to 24:00)"},
    {CW_EVENT_ERRORLEVEL_RESERVED, "record {line}: errorlevel {n} is one the program itself ends with ({meaning})"},
    {CW_ENV_BLANKS, "{variable}=\"{text}\" has a blank at its {blank-at}: a blank in a set line is part of the value"},
    {CW_EVENT_NO_LOCKS, "locks are not supported where the event file is; tasks sharing it can run an event twice"},
    {CW_EVENT_NOT_WRITABLE,
     "the event file {text} may not be written by this user: an event that falls due can't be marked, and the "
     "program ends with exit code {failed-start} (Access denied) instead of its errorlevel"},
    {CW_EVENT_NFS_UNNAMED,
     "the event file is on NFS and this machine's NFSv4 client identity is an unnamed host's (host name "
     "\"{text}\"): machines that share one lose each other's locks and tasks end with exit code {failed-start}; "
     "give each its own host name, nfs.nfs4_unique_id= or /sys/fs/nfs/net/nfs_client/identifier"},
    {CW_EVENT_LEASE_LOCKS,
     "the event file is on a cifs mount that may keep its locks to itself under a lease (cache={text}, no "
     "nolease): a task on the server's own disk can run the same event; mount with nolease or cache=none, and "
     "set oplocks = no and smb2 leases = no in Samba"},
    {CW_TAKE_DELETE_ONLY,
     "semaphore dir {text} refuses renames: found semaphores are deleted as found, and one taker per semaphore "
     "is not guaranteed there"},
    {CW_TAKE_NEITHER, "semaphore dir {text} may not be written by this user: semaphores found there can't be taken"},
    {CW_LEFTOVER_ELSEWHERE,
     "{text}, taken on another machine {age} ago and not deleted: only that machine gives it back"},
    {CW_LEFTOVER_NO_NAME, "{text}, a take's leftover that names no file: nothing gives it back"},
    {CW_TASK_WRAPPED,
     "TASK={text} is beyond -32768 to 32767: it is read modulo 65536, as task {n} (EVENT{n}.FD, FDXIT{n}.*)"},
    {CW_TEXT_LOOKS_UTF8,
     "line {line}: '{text}' reads as UTF-8, but the file has no byte-order mark: it is read in the OEM code "
     "page, and a name outside ASCII finds no file; save it as UTF-8 with BOM"},
    {CW_TEXT_LOOKS_ANSI,
     "line {line}: '{text}' reads as ANSI text, which the OEM code page shows as other characters: a name "
     "outside ASCII finds no file; save the file in OEM or as UTF-8 with BOM"},
};

// An errorlevel beyond 8 bits reaches a script as another number.
const char RESERVED_WRAPPED_FORMAT[] =
    "line {line}: errorlevel {n} reaches a script as {low}, one the program itself ends with ({meaning})";

const char* format_of(const CheckWarning* w) {
    // Must come before the search, because the table has a row for this code too. The number
    // differs from its low 8 bits when it lies outside 0-255: 266 & 0xFF is 10, so the text says
    // that 266 reaches a script as 10, while a plain 10 takes the table's row.
    if (w->code == CW_ERRORLEVEL_RESERVED && w->number != (w->number & 0xFF)) return RESERVED_WRAPPED_FORMAT;
    for (const auto& f : WARNING_FORMATS)
        if (f.code == w->code) return f.format;
    // The caller shows the bare code instead.
    return nullptr;
}

// Appends to `out`, cutting at its end.
struct Composed {
    char* out;
    // The whole buffer, with the terminator's byte; at least 1.
    size_t size;
    // Bytes of text so far, at most size - 1; out[used] is the terminator.
    size_t used;
};

void append(Composed* c, const char* piece, size_t length) {
    // Can't wrap below zero, since `used` never passes size - 1. With size 10 and 7 bytes used the
    // room is 2, so a piece of 5 loses its last 3 bytes; once the room is 0, later pieces add
    // nothing.
    const size_t room = c->size - 1 - c->used;
    const size_t n = length < room ? length : room;
    std::memcpy(c->out + c->used, piece, n);
    c->used += n;
    // Terminated after every piece, so the text is a valid string wherever the walk ends.
    c->out[c->used] = '\0';
}

void append_field(Composed* c, const CheckWarning* w, const char* name, size_t length) {
    for (const auto& f : WARNING_FIELDS) {
        // The name points into the format and ends at a brace, not at a terminator. The length is
        // compared first, as strncmp alone would let a mere beginning such as "l" match "line".
        if (std::strlen(f.name) != length || std::strncmp(f.name, name, length) != 0) continue;
        // Large enough for the record's 192-byte text, which con_plain never lengthens.
        char value[CON_PLAIN_SIZE];
        f.text(w, value, sizeof value);
        append(c, value, std::strlen(value));
        return;
    }
}

}  // namespace

void warning_text(const CheckWarning* w, char* out, unsigned size) {
    // Without room for a terminator nothing may be written, and size - 1 in append would wrap to a
    // huge room.
    if (size == 0) return;
    const char* format = format_of(w);
    if (!format) {
        std::snprintf(out, size, "warning %d", w->code);
        return;
    }
    Composed c{out, size, 0};
    out[0] = '\0';
    for (const char* p = format; *p;) {
        const char* open = std::strchr(p, '{');
        const char* close = open ? std::strchr(open, '}') : nullptr;
        // No complete pair of braces is left: the rest is copied as it is, a lone opening brace
        // included.
        if (!close) {
            append(&c, p, std::strlen(p));
            break;
        }
        append(&c, p, static_cast<size_t>(open - p));
        // For "{n}" the length is 1, the braces left out. The value goes straight to the output
        // and isn't scanned again, so braces in a file name are shown and not taken for a field.
        append_field(&c, w, open + 1, static_cast<size_t>(close - open - 1));
        p = close + 1;
    }
}
