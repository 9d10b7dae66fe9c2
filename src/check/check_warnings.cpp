/*
 * Judges settings entries, event records, environment values and the event file's disk, and
 * collects what is doubtful in one list. Nothing is printed here: each check hands a code, a
 * place, a number and a text to warn, which appends them in the order of the calls. What `where`
 * and `number` mean depends on the code, so a change in a check must be matched where that code is
 * put into words.
 */
#include "check/check_warnings.h"

#include <cstdio>
#include <cstring>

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

// Both warnings may come for one value: a number outside 0 to 255 is reported for its lost bits,
// and again if the low byte that remains is one of the program's own codes.
void warn_errorlevel(CheckWarnings* list, uint8_t reserved_code, int32_t where, int64_t errorlevel) {
    if (errorlevel < 0 || errorlevel > 255) warn(list, CW_ERRORLEVEL_LOW_BITS, where, errorlevel, "");
    if (own_code_meaning(errorlevel)) warn(list, reserved_code, where, errorlevel, "");
}

// A file without the byte-order mark is read as OEM: a name that rather
// reads as UTF-8 or as ANSI finds no file of the name its writer saw.
void warn_text_code(CheckWarnings* list, int32_t line, const ExitEntry* e) {
    // An entry marked as UTF-8 needs no guess about its code page. Otherwise the first doubtful
    // text settles it, so an entry gets at most one such warning.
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

const char* own_code_meaning(int64_t errorlevel) {
    for (const auto& c : OWN_CODES)
        if (c.code == (errorlevel & 0xFF)) return c.meaning;
    return nullptr;
}

void warn(CheckWarnings* list, uint8_t code, int32_t where, int64_t number, const char* text, const SwitchDef* row) {
    // A full list keeps its first warnings and only counts the later ones in `dropped`, so the
    // caller can tell that some are missing.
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
        // Indexed by the note's kind, so the order must follow the kinds' numbers. Kind 0 and
        // kinds past the table are skipped below; a new kind needs its code added here to be
        // reported.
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
    // Set only for a key with a name, an errorlevel and no built-in meaning. It keeps the
    // errorlevel check below from judging a number that the key could never end with; a semaphore
    // in the same entry still has it checked.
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
        // Tells a key that only the enhanced keyboard delivers while the standard one is in use.
        // Duplicates have left the loop body before this, so they get no second warning.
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
    // A name that is recognised is enough; the channel itself is not used.
    if (con_channel_named(video, &channel)) return;
    warn(list, CW_VIDEO_UNKNOWN, 0, 0, video);
}

// The variables whose blanks are told, by `number`; the value is the text.
const char* const blank_names[] = {"FD", "TASK", "VIDEO"};

const char* blank_variable(int64_t number) { return number >= 0 && number < 3 ? blank_names[number] : "?"; }

void warn_blanks(CheckWarnings* list, const char* name, const char* value) {
    if (!value || !*value) return;
    // The value is not empty here, so n - 1 is a valid index.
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
    // Growth stops once the value passes 99999, so a long row of digits can't overflow: "1234567"
    // stays at 123456, which is still outside 16 bits and is reported.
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
    // 24:00 makes 1440 minutes and passes, 24:01 does not. The minute needs its own test, since
    // 10:75 makes only 675 minutes. The time is handed on as hour * 100 + minute, so 10:75 becomes
    // 1075.
    if (event_minute(r) > 59 || minutes > 24 * 60)
        warn(list, CW_EVENT_NO_TIME, number, event_hour(r) * 100 + event_minute(r), "");
    if (own_code_meaning(event_errorlevel(r)))
        warn(list, CW_EVENT_ERRORLEVEL_RESERVED, number, event_errorlevel(r), "");
}
