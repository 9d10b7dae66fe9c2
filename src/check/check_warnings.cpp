#include "check/check_warnings.h"

#include <cstdio>
#include <cstring>

#include "check/check_takes.h"
#include "console/console.h"
#include "console/exit_codes.h"
#include "events/event_record.h"
#include "events/occurrence.h"
#include "fdsys/fd_setup.h"
#include "platform/common/key_words.h"
#include "platform/dos_case.h"
#include "platform/dos_text.h"
#include "semaphores/found_semaphore.h"
#include "settings/key_entry.h"

namespace {

// The codes the program ends with by itself; a script can't tell an exit
// entry or an event with one of them from the program's own reason.
const struct {
    int code;
    const char* meaning;
} OWN_CODES[] = {
    {EXIT_SETTINGS_REJECTED, "a settings line rejected"},
    {EXIT_STARTUP_FAILED, "a file that can't be opened, held or validated"},
    {EXIT_ALT_Q, "Alt-Q"},
};

const char* own_code(int64_t errorlevel) {
    for (const auto& c : OWN_CODES)
        if (c.code == (errorlevel & 0xFF)) return c.meaning;
    return nullptr;
}

void warn_errorlevel(CheckWarnings* list, uint8_t reserved_code, int32_t where, int64_t errorlevel) {
    if (errorlevel < 0 || errorlevel > 255) warn(list, CW_ERRORLEVEL_LOW_BITS, where, errorlevel, "");
    if (own_code(errorlevel)) warn(list, reserved_code, where, errorlevel, "");
}

// A file without the byte-order mark is read as OEM: a name that rather
// reads as UTF-8 or as ANSI finds no file of the name its writer saw.
void warn_text_code(CheckWarnings* list, int32_t line, const ExitEntry* e) {
    if (e->utf8) return;
    const char* const texts[] = {e->semaphore, e->ifnotexist, e->description, e->key};
    for (const char* text : texts) {
        const DosTextLook look = dos_text_look(text);
        if (look == DOS_TEXT_AS_WRITTEN) continue;
        warn(list, look == DOS_TEXT_LOOKS_UTF8 ? CW_TEXT_LOOKS_UTF8 : CW_TEXT_LOOKS_ANSI, line, 0, text);
        return;
    }
}

}  // namespace

void warn(CheckWarnings* list, uint8_t code, int32_t where, int64_t number, const char* text, const SwitchDef* row) {
    if (list->count == CHECK_WARNINGS_MAX) {
        ++list->dropped;
        return;
    }
    CheckWarning& w = list->w[list->count++];
    w.code = code;
    w.where = where;
    w.number = number;
    w.row = row;
    std::snprintf(w.text, sizeof w.text, "%s", text ? text : "");
}

void warn_notes(CheckWarnings* list, int32_t line, const GetparNote* notes, int count) {
    for (int i = 0; i < count; ++i) {
        static const uint8_t codes[] = {0, CW_NO_DIGITS, CW_TRAILING, CW_NOT_HEX, CW_RANGE, CW_CUT};
        const GetparNote& n = notes[i];
        if (n.kind == 0 || n.kind >= sizeof codes) continue;
        warn(list, codes[n.kind], line, n.stored, n.value, n.row);
    }
}

void warn_entry(CheckWarnings* list, int32_t entry, const ExitEntry* e) {
    warn_text_code(list, entry, e);
    const bool key_like = entry_has_key(e);
    const bool semaphore = e->semaphore[0] != '\0';
    if (!key_like && !semaphore) {
        warn(list, CW_DOES_NOTHING, entry, 0, "");
        return;
    }
    bool key_fires = false;
    if (key_like) {
        if (e->key[0] == '\0') {
            warn(list, CW_KEY_NO_NAME, entry, e->scancode, "");
        } else if (e->errorlevel == 0) {
            warn(list, CW_KEY_NO_ERRORLEVEL, entry, 0, e->key);
        } else if (built_in_key_name(e->scancode)) {
            warn(list, CW_KEY_BUILT_IN, entry, e->scancode, e->key);
        } else {
            key_fires = true;
            if (e->scancode == 0) warn(list, CW_KEY_NO_SCANCODE, entry, 0, e->key);
        }
    }
    // 0 in a semaphore entry takes the errorlevel from the file's extension.
    if ((key_fires || semaphore) && e->errorlevel != 0)
        warn_errorlevel(list, CW_ERRORLEVEL_RESERVED, entry, e->errorlevel);
    if (semaphore && e->errorlevel == 0 && sem_extension_gives_zero(e->semaphore))
        warn(list, CW_SEMAPHORE_LEVEL_ZERO, entry, 0, e->semaphore);
}

void warn_keys(CheckWarnings* list, const ExitEntry* entries, bool enhanced) {
    for (const ExitEntry* e = entries; e; e = e->next) {
        if (!key_entry_can_fire(e)) continue;
        const ExitEntry* first = entries;
        while (first != e && !(key_entry_can_fire(first) && first->scancode == e->scancode)) first = first->next;
        if (first != e) {
            warn(list, CW_KEY_DUPLICATE, e->line, first->line, e->key);
            continue;
        }
        if (!enhanced && !key_word_given(e->scancode, false) && key_word_given(e->scancode, true))
            warn(list, CW_KEY_ENHANCED_ONLY, e->line, e->scancode, e->key);
    }
}

bool warning_unwatched(const CheckWarning* w) {
    return w->code == CW_FDXIT_DIR_TOO_LONG || w->code == CW_FDXIT_NO_DRIVE || w->code == CW_FDXIT_DIR_MISSING;
}

void warn_video(CheckWarnings* list, const char* video) {
    if (!video) return;
    ConsoleChannel channel;
    if (con_channel_named(video, &channel)) return;
    warn(list, CW_VIDEO_UNKNOWN, 0, 0, video);
}

// The variables whose blanks are told, by `number`; the value is the text.
const char* const blank_names[] = {"FD", "TASK", "VIDEO"};

void warn_blanks(CheckWarnings* list, const char* name, const char* value) {
    if (!value || !*value) return;
    const size_t n = std::strlen(value);
    const bool at_start = value[0] == ' ' || value[0] == '\t';
    const bool at_end = value[n - 1] == ' ' || value[n - 1] == '\t';
    if (!at_start && !at_end) return;
    for (int64_t i = 0; i < 3; ++i)
        if (std::strcmp(blank_names[i], name) == 0) warn(list, CW_ENV_BLANKS, at_start + 2 * at_end, i, value);
}

void warn_task(CheckWarnings* list, const char* value, int task) {
    if (!value) return;
    // The number as written, read as task_number reads it but without a
    // bound; a sixth digit already leaves 16 bits, so more need no counting.
    const char* s = value;
    while (*s == ' ' || (*s >= 9 && *s <= 13)) ++s;
    const bool negative = *s == '-';
    if (*s == '+' || *s == '-') ++s;
    long written = 0;
    for (; *s >= '0' && *s <= '9'; ++s) written = written > 99999 ? written : written * 10 + (*s - '0');
    if (negative) written = -written;
    if (written >= -32768 && written <= 32767) return;
    warn(list, CW_TASK_WRAPPED, 0, task, value);
}

void warn_disk(CheckWarnings* list, const DosDisk* disk) {
    if (disk->kind == DOS_DISK_NFS && disk->unnamed_client) warn(list, CW_EVENT_NFS_UNNAMED, 0, 0, disk->host_name);
    if (disk->kind == DOS_DISK_SMB && disk->locks_cached) warn(list, CW_EVENT_LEASE_LOCKS, 0, 0, disk->cache);
}

void warn_record(CheckWarnings* list, int32_t number, const uint8_t* r) {
    if (event_kind(r) != FD_EVENT_EXIT) return;
    if (!occurrence_names_a_day(r)) {
        warn(list, CW_EVENT_NO_DAY, number, 0, "");
        return;
    }
    const int minutes = event_hour(r) * 60 + event_minute(r);
    if (event_minute(r) > 59 || minutes > 24 * 60)
        warn(list, CW_EVENT_NO_TIME, number, event_hour(r) * 100 + event_minute(r), "");
    if (own_code(event_errorlevel(r))) warn(list, CW_EVENT_ERRORLEVEL_RESERVED, number, event_errorlevel(r), "");
}

namespace {

// The value of one field of a warning, as its text shows it.
typedef void (*FieldText)(const CheckWarning* w, char* out, unsigned size);

// A function of its own rather than a lambda in the table, so that the
// table's initialiser names no other file's constant.
void setup_name(const CheckWarning*, char* out, unsigned size) { std::snprintf(out, size, "%s", FD_SETUP_NAME); }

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
         const char* meaning = own_code(w->number);
         std::snprintf(out, size, "%s", meaning ? meaning : "?");
     }},
    // The built-in key that takes the key word.
    {"built-in",
     [](const CheckWarning* w, char* out, unsigned size) {
         const char* name = built_in_key_name(static_cast<uint16_t>(w->number));
         std::snprintf(out, size, "%s", name ? name : "?");
     }},
    {"failed-start",
     [](const CheckWarning*, char* out, unsigned size) { std::snprintf(out, size, "%d", EXIT_STARTUP_FAILED); }},
    {"setup", setup_name},
    // The number of seconds since a take, when known.
    {"age",
     [](const CheckWarning* w, char* out, unsigned size) {
         std::snprintf(out, size, "some time");
         if (w->number >= 0) age_text(w->number, out, size);
     }},
    // The variable of a blank (the number), and where the blank is (`where`).
    {"variable",
     [](const CheckWarning* w, char* out, unsigned size) {
         std::snprintf(out, size, "%s", w->number >= 0 && w->number < 3 ? blank_names[w->number] : "?");
     }},
    {"blank-at",
     [](const CheckWarning* w, char* out, unsigned size) {
         std::snprintf(out, size, "%s", w->where == 3 ? "start and its end" : w->where == 1 ? "start" : "end");
     }},
    {"channels", [](const CheckWarning*, char* out, unsigned size) { con_channel_list(out, size); }},
    {"default-channel", [](const CheckWarning*, char* out,
                           unsigned size) { std::snprintf(out, size, "%s", con_channel_name(CON_VIDEO_DEFAULT)); }},
};

// Each warning's text, with its fields named in braces.
const struct {
    uint8_t code;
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
    if (w->code == CW_ERRORLEVEL_RESERVED && w->number != (w->number & 0xFF)) return RESERVED_WRAPPED_FORMAT;
    for (const auto& f : WARNING_FORMATS)
        if (f.code == w->code) return f.format;
    return nullptr;
}

// Appends to `out`, cutting at its end.
struct Composed {
    char* out;
    size_t size;
    size_t used;
};

void append(Composed* c, const char* piece, size_t length) {
    const size_t room = c->size - 1 - c->used;
    const size_t n = length < room ? length : room;
    std::memcpy(c->out + c->used, piece, n);
    c->used += n;
    c->out[c->used] = '\0';
}

void append_field(Composed* c, const CheckWarning* w, const char* name, size_t length) {
    for (const auto& f : WARNING_FIELDS) {
        if (std::strlen(f.name) != length || std::strncmp(f.name, name, length) != 0) continue;
        char value[CON_PLAIN_SIZE];
        f.text(w, value, sizeof value);
        append(c, value, std::strlen(value));
        return;
    }
}

}  // namespace

void warning_text(const CheckWarning* w, char* out, unsigned size) {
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
        if (!close) {
            append(&c, p, std::strlen(p));
            break;
        }
        append(&c, p, static_cast<size_t>(open - p));
        append_field(&c, w, open + 1, static_cast<size_t>(close - open - 1));
        p = close + 1;
    }
}
