#include "check/check_warnings.h"

#include <cstdio>
#include <cstring>

#include "check/check_takes.h"
#include "console/console.h"
#include "console/exit_codes.h"
#include "events/event_record.h"
#include "events/occurrence.h"
#include "fdsys/fd_setup.h"
#include "platform/common/dos_case.h"
#include "platform/common/key_words.h"
#include "platform/dos_text_code.h"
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

void warning_text(const CheckWarning* w, char* out, unsigned size) {
    char text[CON_PLAIN_SIZE];
    con_plain(w->text, text, sizeof text);
    const char* name = w->row && w->row->name ? w->row->name : "?";
    const long long n = static_cast<long long>(w->number);
    const int where = static_cast<int>(w->where);
    const char* meaning = own_code(w->number);
    char channels[64];
    switch (w->code) {
    case CW_NO_DIGITS:
        std::snprintf(out, size, "line %d: /%s=%s has no digits: %lld is used", where, name, text, n);
        break;
    case CW_TRAILING:
        std::snprintf(out, size, "line %d: /%s=%s has characters after its digits: %lld is used", where, name, text, n);
        break;
    case CW_NOT_HEX:
        std::snprintf(out, size, "line %d: /%s=%s has characters that are not hexadecimal: %04llxh is used", where,
                      name, text, n);
        break;
    case CW_RANGE:
        std::snprintf(out, size, "line %d: /%s=%s does not fit the setting: %lld is kept", where, name, text, n);
        break;
    case CW_CUT:
        std::snprintf(out, size, "line %d: /%s=%s is longer than %lld characters: the rest is dropped", where, name,
                      text, n);
        break;
    case CW_DOES_NOTHING:
        std::snprintf(out, size, "line %d: neither a key (/key, /scancode) nor a /semaphore: it does nothing", where);
        break;
    case CW_KEY_NO_NAME: std::snprintf(out, size, "line %d: a key without /key: it can never fire", where); break;
    case CW_KEY_NO_ERRORLEVEL:
        std::snprintf(out, size, "line %d: key %s has errorlevel 0: it can never fire", where, text);
        break;
    case CW_KEY_NO_SCANCODE:
        std::snprintf(out, size,
                      "line %d: key %s has no /scancode: it is bound to key word 0000h, and Alt-K doesn't list it",
                      where, text);
        break;
    case CW_KEY_BUILT_IN:
        std::snprintf(out, size, "line %d: key %s is bound to %04llxh, which %s takes first: it never fires", where,
                      text, n, built_in_key_name(static_cast<uint16_t>(w->number)));
        break;
    case CW_ERRORLEVEL_LOW_BITS:
        std::snprintf(out, size, "line %d: errorlevel %lld: a script sees its low 8 bits, %lld", where, n, n & 0xFF);
        break;
    case CW_ERRORLEVEL_RESERVED:
        if (n == (n & 0xFF))
            std::snprintf(out, size, "line %d: errorlevel %lld is one the program itself ends with (%s)", where, n,
                          meaning ? meaning : "?");
        else
            std::snprintf(out, size,
                          "line %d: errorlevel %lld reaches a script as %lld, one the program itself ends "
                          "with (%s)",
                          where, n, n & 0xFF, meaning ? meaning : "?");
        break;
    case CW_SEMAPHORE_DIR_MISSING:
        std::snprintf(out, size, "line %d: the semaphore's directory doesn't exist: %s", where, text);
        break;
    case CW_IFNOTEXIST_DIR_MISSING:
        std::snprintf(out, size,
                      "line %d: the /ifnotexist file's directory doesn't exist, so the entry is never held: %s", where,
                      text);
        break;
    case CW_SEMAPHORE_UNSEARCHABLE:
        std::snprintf(out, size, "line %d: semaphore %s is too long with the semaphore directory: it is never searched",
                      where, text);
        break;
    case CW_KEY_ENHANCED_ONLY:
        std::snprintf(out, size,
                      "line %d: key %s is bound to %04llxh, which only the enhanced keyboard gives, and %s "
                      "doesn't select it (the option enhanced_keyboard): it never fires",
                      where, text, n, FD_SETUP_NAME);
        break;
    case CW_KEY_DUPLICATE:
        std::snprintf(out, size,
                      "line %d: key %s is bound to the same key word as line %lld, which fires first: it "
                      "never fires",
                      where, text, n);
        break;
    case CW_SEMAPHORE_LEVEL_ZERO:
        std::snprintf(out, size,
                      "line %d: semaphore %s has no /errorlevel, and the extension of its files holds no digits: "
                      "the script sees errorlevel 0",
                      where, text);
        break;
    case CW_FDXIT_DIR_TOO_LONG:
        std::snprintf(out, size,
                      "semaphore dir %s is too long for FDXIT%lld.* behind it (127 characters): FD exit semaphores "
                      "are not watched",
                      text, n);
        break;
    case CW_FDXIT_NO_DRIVE:
        std::snprintf(out, size, "semaphore dir %s: FD exit semaphores are not watched", text);
        break;
    case CW_FDXIT_DIR_MISSING:
        std::snprintf(out, size, "semaphore dir %s doesn't exist: FD exit semaphores are not watched", text);
        break;
    case CW_VIDEO_UNKNOWN:
        std::snprintf(out, size, "VIDEO=%s is not a console channel (%s): %s is used", text,
                      con_channel_list(channels, sizeof channels), con_channel_name(CON_VIDEO_DEFAULT));
        break;
    case CW_EVENT_NO_DAY:
        std::snprintf(out, size, "record %d: an exit event with no day bit: it never runs", where);
        break;
    case CW_EVENT_NO_TIME:
        std::snprintf(out, size, "record %d: %02lld:%02lld is not a time of day (00:00 to 24:00)", where, n / 100,
                      n % 100);
        break;
    case CW_EVENT_ERRORLEVEL_RESERVED:
        std::snprintf(out, size, "record %d: errorlevel %lld is one the program itself ends with (%s)", where, n,
                      meaning ? meaning : "?");
        break;
    case CW_ENV_BLANKS:
        std::snprintf(out, size, "%s=\"%s\" has a blank at its %s: a blank in a set line is part of the value",
                      n >= 0 && n < 3 ? blank_names[n] : "?", text,
                      where == 3   ? "start and its end"
                      : where == 1 ? "start"
                                   : "end");
        break;
    case CW_EVENT_NO_LOCKS:
        std::snprintf(out, size,
                      "locks are not supported where the event file is; tasks sharing it can run an event twice");
        break;
    case CW_EVENT_NOT_WRITABLE:
        std::snprintf(out, size,
                      "the event file %s may not be written by this user: an event that falls due can't be marked, "
                      "and the program ends with exit code %d (Access denied) instead of its errorlevel",
                      text, EXIT_STARTUP_FAILED);
        break;
    case CW_EVENT_NFS_UNNAMED:
        std::snprintf(out, size,
                      "the event file is on NFS and this machine's NFSv4 client identity is an unnamed host's (host "
                      "name \"%s\"): machines that share one lose each other's locks and tasks end with exit code %d; "
                      "give each its own host name, nfs.nfs4_unique_id= or /sys/fs/nfs/net/nfs_client/identifier",
                      text, EXIT_STARTUP_FAILED);
        break;
    case CW_EVENT_LEASE_LOCKS:
        std::snprintf(out, size,
                      "the event file is on a cifs mount that may keep its locks to itself under a lease (cache=%s, "
                      "no nolease): a task on the server's own disk can run the same event; mount with nolease or "
                      "cache=none, and set oplocks = no and smb2 leases = no in Samba",
                      text);
        break;
    case CW_TAKE_DELETE_ONLY:
        std::snprintf(out, size,
                      "semaphore dir %s refuses renames: found semaphores are deleted as found, and one taker per "
                      "semaphore is not guaranteed there",
                      text);
        break;
    case CW_TAKE_NEITHER:
        std::snprintf(out, size,
                      "semaphore dir %s may not be written by this user: semaphores found there can't be taken", text);
        break;
    case CW_LEFTOVER_ELSEWHERE: {
        char age[32] = "some time";
        if (n >= 0) age_text(n, age, sizeof age);
        std::snprintf(out, size, "%s, taken on another machine %s ago and not deleted: only that machine gives it back",
                      text, age);
        break;
    }
    case CW_LEFTOVER_NO_NAME:
        std::snprintf(out, size, "%s, a take's leftover that names no file: nothing gives it back", text);
        break;
    case CW_TASK_WRAPPED:
        std::snprintf(out, size,
                      "TASK=%s is beyond -32768 to 32767: it is read modulo 65536, as task %lld (EVENT%lld.FD, "
                      "FDXIT%lld.*)",
                      text, n, n, n);
        break;
    case CW_TEXT_LOOKS_UTF8:
        std::snprintf(out, size,
                      "line %d: '%s' reads as UTF-8, but the file has no byte-order mark: it is read in the OEM "
                      "code page, and a name outside ASCII finds no file; save it as UTF-8 with BOM",
                      where, text);
        break;
    case CW_TEXT_LOOKS_ANSI:
        std::snprintf(out, size,
                      "line %d: '%s' reads as ANSI text, which the OEM code page shows as other characters: a name "
                      "outside ASCII finds no file; save the file in OEM or as UTF-8 with BOM",
                      where, text);
        break;
    default: std::snprintf(out, size, "warning %d", w->code); break;
    }
}
