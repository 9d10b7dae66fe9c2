#include "settings/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/errors.h"
#include "console/exit_codes.h"
#include "platform/common/dos_error.h"
#include "platform/common/dos_path_split.h"
#include "platform/dos_process.h"
#include "settings/switch_list.h"

ExitEntry* exit_list = nullptr;
const char SETTINGS_NO_MEMORY_TEXT[] = "Not enough memory";
const char SETTINGS_EXTENSION[] = ".CFG";

namespace {

enum { NAME_SIZE = 128, LINE_SIZE = 256, MAX_ARGS = 64 };

// Each line is parsed into this entry; a good line is then copied.
ExitEntry working;

// The message format for a file name that the semaphore watch could never
// search (its work space is that of the path limits), or null when it fits.
const char* unsearchable(const char* value, const char* too_long, const char* dir_too_long) {
    const DosPathParts parts = dos_path_split(value);
    if (!parts.name_fits) return too_long;
    if (!parts.directory_fits) return dir_too_long;
    return nullptr;
}

// A value stored without complaint by the parser (a text is cut to its
// field) that the watch would later fail on is refused, so the operator
// learns of it at start-up and not by an exit that never comes.
bool watch_names_refused(const char* settings_name, char* message, unsigned size) {
    const char* format =
        unsearchable(working.semaphore, "%s: Semaphore name too long: '%s'", "%s: Semaphore directory too long: '%s'");
    const char* value = working.semaphore;
    if (!format) {
        format = unsearchable(working.ifnotexist, "%s: Ifnotexist name too long: '%s'",
                              "%s: Ifnotexist directory too long: '%s'");
        value = working.ifnotexist;
    }
    if (!format) return false;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(message, size, format, settings_name, value);
#pragma GCC diagnostic pop
    return true;
}

// The message echoes the line, which is shown plain like any text from the
// disk; a refused setting is followed by the list of the valid ones.
void refuse(const char* settings_name, SettingsLineVerdict verdict, const char* message) {
    char shown[CON_PLAIN_SIZE];
    err_printf("%s", con_plain(message, shown, sizeof shown));
    if (verdict == SETTINGS_LINE_BAD_SETTING) {
        con_printf("\r\n\r\nValid settings in %s are:\r\n\r\n", con_plain(settings_name, shown, sizeof shown));
        list_switches(settings_table);
    } else {
        con_puts("\r\n");
    }
}

// A line of a file marked as UTF-8, in the code page of names. A line it
// can't be written in is refused whole, like a bad setting: a name with a
// character replaced would be another file's name.
SettingsLineVerdict from_utf8(const char* settings_name, char* text, char* message, unsigned size) {
    switch (dos_text_from_utf8(text)) {
    case DOS_TEXT_CONVERTED: return SETTINGS_LINE_TAKEN;
    case DOS_TEXT_NOT_UTF8:
        snprintf(message, size, "%s: Not UTF-8, as the byte-order mark says: '%s'", settings_name, text);
        return SETTINGS_LINE_NOT_UTF8;
    default:
        snprintf(message, size, "%s: Character not in the OEM code page: '%s'", settings_name, text);
        return SETTINGS_LINE_NOT_IN_CODE_PAGE;
    }
}

}  // namespace

const SwitchDef settings_table[] = {
    {"errorlevel", SW_VALUE | SW_SIGNED, &working.errorlevel, 2, 0, "errlevel", "Errorlevel to exit with"},
    {"description", SW_VALUE | SW_STRING, working.description, 64, 0, "text", "Description of function"},
    {"key", SW_VALUE | SW_STRING, working.key, 16, 0, "key", "Key forcing an exit at specified errorlevel"},
    {"scancode", SW_VALUE | SW_HEX, &working.scancode, 2, 0, "scancode", "Scan code for key"},
    {"semaphore", SW_VALUE | SW_STRING | SW_UPPER, working.semaphore, 128, 0, "file", "File to wait for"},
    {"deletesemaphore", SW_ONOFF, &working.deletesemaphore, 2, 1, nullptr, "If semaphore file should be deleted"},
    {"waittime", SW_VALUE | SW_SIGNED, &working.waittime, 4, 0, "seconds", "Seconds to wait before exiting"},
    {"sincetime", SW_VALUE | SW_SIGNED, &working.sincetime, 4, 0, "seconds",
     "Seconds to wait since file where created before exiting"},
    {"ifnotexist", SW_VALUE | SW_STRING | SW_UPPER, working.ifnotexist, 128, 0, "file", "File that may not exist"},
    {nullptr, 0, nullptr, 0, 0, nullptr, nullptr},
};

int settings_file_name(const char* program_path, char* out, unsigned size) {
    // Only the last component's extension is replaced: a host directory may
    // hold a dot, and a host program often has no extension at all, which
    // gets ".CFG" appended (a name without one would be the program itself).
    // A dot that starts the component marks a hidden file, not an extension.
    // A drive alone does not start the component: in "C:.EXE" the dot is
    // the extension's.
    const DosPathParts parts = dos_path_split(program_path);
    const char* base = program_path + (parts.directory_length ? parts.name_offset : 0);
    const char* dot = strrchr(base, '.');
    const size_t stem = dot && dot != base ? static_cast<size_t>(dot - program_path) : strlen(program_path);
    // Never cut: a shortened name could be another file's.
    if (size == 0) return -1;
    if (stem + sizeof SETTINGS_EXTENSION - 1 >= size) {
        out[0] = '\0';
        return -1;
    }
    memcpy(out, program_path, stem);
    memcpy(out + stem, SETTINGS_EXTENSION, sizeof SETTINGS_EXTENSION);
    return 0;
}

void settings_name_failure_text(const char* program_path, char* out, unsigned size) {
    char shown[CON_PLAIN_SIZE];
    snprintf(out, size, "Settings file name too long (%d characters at most) for program '%s'", NAME_SIZE - 1,
             con_plain(program_path, shown, sizeof shown));
}

int cut_comment(char* text, char comment) {
    bool quoted = false;
    for (char* p = text; *p; ++p) {
        if (*p == '"') {
            if (!quoted) {
                quoted = true;
            } else if (p[1] == '"') {
                ++p;
            } else {
                quoted = false;
            }
        } else if (!quoted && *p == comment) {
            *p = '\0';
            return 1;
        }
    }
    return 0;
}

char* read_line(char* buffer, int capacity, DosTextFile* stream, int prefix, SettingsLinePlace* place) {
    // The first byte is kept for the prefix; the last for the terminator.
    if (capacity < 3) return nullptr;
    for (;;) {
        char* text = buffer + 1;
        int n = 0;
        while (n < capacity - 2) {
            const int c = dos_text_getc(stream);
            if (c < 0) break;
            text[n++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        if (n == 0) return nullptr;
        text[n] = '\0';
        // A piece of a long line is on the line the piece before it began.
        if (place) place->line = place->ended + 1;
        if (text[n - 1] == '\n') {
            text[n - 1] = '\0';
            if (place) ++place->ended;
        }
        cut_comment(text, ';');
        char* p = trim(text);
        if (*p == '\0') continue;
        if (prefix && *p != '/') *--p = '/';
        return p;
    }
}

SettingsLineVerdict settings_parse_line(const char* settings_name, char* text, ExitEntry* entry, char* message,
                                        unsigned size) {
    char* argv[MAX_ARGS];
    const int16_t argc = split_args(text, argv, MAX_ARGS);
    memset(&working, 0, sizeof working);
    int16_t position = 0;
    const int16_t result = getpar(settings_table, argv, &position, argc);
    // A message longer than the buffer is cut at 255 characters: its start
    // names the file and the setting.
    if (result > 0)
        snprintf(getpar_message, sizeof getpar_message, "%s: Invalid setting: '%s'", settings_name, argv[position]);
    if (result != 0) {
        snprintf(message, size, "%s", getpar_message);
        return SETTINGS_LINE_BAD_SETTING;
    }
    if (watch_names_refused(settings_name, message, size)) return SETTINGS_LINE_UNSEARCHABLE;
    *entry = working;
    return SETTINGS_LINE_TAKEN;
}

SettingsLineVerdict settings_read_file(const char* name, SettingsLineHook on_line, void* context,
                                       SettingsRejected* rejected) {
    DosTextFile stream;
    if (!dos_text_open(name, &stream)) return SETTINGS_FILE_NOT_OPENED;
    const int utf8 = dos_text_skip_byte_order_mark(&stream);
    ExitEntry** tail = &exit_list;
    while (*tail) tail = &(*tail)->next;

    char line[LINE_SIZE];
    SettingsLinePlace place{0, 0};
    SettingsLineVerdict verdict = SETTINGS_LINE_TAKEN;
    while (char* text = read_line(line, sizeof line, &stream, 1, &place)) {
        // A line cut by a failed read is not the file's line.
        if (stream.error) break;
        rejected->line = place.line;
        snprintf(rejected->text, sizeof rejected->text, "%s", text);
        if (utf8) {
            verdict = from_utf8(name, text, rejected->message, sizeof rejected->message);
            if (verdict != SETTINGS_LINE_TAKEN) break;
            snprintf(rejected->text, sizeof rejected->text, "%s", text);
        }
        ExitEntry parsed;
        verdict = settings_parse_line(name, text, &parsed, rejected->message, sizeof rejected->message);
        if (verdict != SETTINGS_LINE_TAKEN) break;
        parsed.utf8 = static_cast<uint8_t>(utf8);

        ExitEntry* entry = static_cast<ExitEntry*>(calloc(1, sizeof(ExitEntry)));
        if (!entry) {
            verdict = SETTINGS_LINE_NO_MEMORY;
            break;
        }
        *entry = parsed;
        entry->next = nullptr;
        entry->line = place.line;
        *tail = entry;
        tail = &entry->next;
        if (on_line) on_line(context, entry);
    }
    // Entries read before the failure are not the whole file: refused.
    const int error = stream.error;
    dos_text_close(&stream);
    if (error && verdict == SETTINGS_LINE_TAKEN) {
        dos_error_number = error;
        return SETTINGS_FILE_NOT_READ;
    }
    return verdict;
}

SettingsRead settings_read_of(SettingsLineVerdict verdict) {
    switch (verdict) {
    case SETTINGS_LINE_TAKEN: return SETTINGS_READ;
    case SETTINGS_FILE_NOT_OPENED:
    case SETTINGS_FILE_NOT_READ: return SETTINGS_NOT_READ;
    default: return SETTINGS_REFUSED;
    }
}

SettingsRead read_settings(const char* program_path) {
    char name[NAME_SIZE];
    if (settings_file_name(program_path, name, sizeof name) != 0) {
        // A program path whose settings file name would not fit in 127
        // characters is refused like a missing settings file.
        char message[256];
        settings_name_failure_text(program_path, message, sizeof message);
        err_printf("%s", message);
        con_puts("\r\n");
        return SETTINGS_NOT_READ;
    }
    static SettingsRejected rejected;
    const SettingsLineVerdict verdict = settings_read_file(name, nullptr, nullptr, &rejected);
    switch (verdict) {
    case SETTINGS_LINE_TAKEN: break;
    case SETTINGS_FILE_NOT_OPENED:
    case SETTINGS_FILE_NOT_READ: err_file(name); break;
    case SETTINGS_LINE_NO_MEMORY: con_printf("%s\r\n", SETTINGS_NO_MEMORY_TEXT); break;
    default: refuse(name, verdict, rejected.message); break;
    }
    return settings_read_of(verdict);
}

void settings_clear() {
    while (exit_list) {
        ExitEntry* next = exit_list->next;
        free(exit_list);
        exit_list = next;
    }
}

int settings_exit_code(SettingsRead read) {
    switch (read) {
    case SETTINGS_READ: return EXIT_DONE;
    case SETTINGS_REFUSED: return EXIT_SETTINGS_REJECTED;
    case SETTINGS_NOT_READ: break;
    }
    return EXIT_STARTUP_FAILED;
}
