// The settings step of tarvik --check. Each line goes through the reader's
// own line parser first, so that a line it would reject is reported here
// with its reason (and the notes of the parser are had line by line); then
// the settings reader itself builds the exit entries.
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/errors.h"
#include "console/exit_codes.h"
#include "main/check_report.h"
#include "platform/dos_error.h"
#include "platform/dos_text.h"
#include "settings/settings.h"
#include "settings/switches.h"

namespace {

// The reader's own sizes: a line of 254 characters.
enum { NAME_SIZE = 128, LINE_SIZE = 256 };

int failed(const char* reason, int code) {
    say_item("FAILED", "%s", shown(reason));
    return code;
}

}  // namespace

int check_settings(const char* program_path, CheckWarnings* warnings) {
    say_section("Settings");
    say_item("program", "%s", shown(program_path));
    char name[NAME_SIZE];
    if (settings_file_name(program_path, name, sizeof name) != 0) {
        char reason[256];
        std::snprintf(reason, sizeof reason, "Settings file name too long (127 characters at most) for program '%s'",
                      program_path);
        return failed(reason, EXIT_STARTUP_FAILED);
    }
    say_item("settings file", "%s, the program's path with the extension .CFG", named(name));

    DosTextFile stream;
    if (!dos_text_open(name, &stream)) {
        char reason[512];
        std::snprintf(reason, sizeof reason, "%s : %s", name, err_text(dos_error_number));
        return failed(reason, EXIT_STARTUP_FAILED);
    }
    dos_text_skip_byte_order_mark(&stream);
    char line[LINE_SIZE];
    int entry = 0;
    while (char* text = read_line(line, sizeof line, &stream, 1)) {
        ++entry;
        char written[LINE_SIZE];
        std::snprintf(written, sizeof written, "%s", text);
        ExitEntry parsed;
        char reason[256];
        if (settings_parse_line(name, text, &parsed, reason, sizeof reason) != SETTINGS_LINE_TAKEN) {
            dos_text_close(&stream);
            char label[32];
            std::snprintf(label, sizeof label, "entry %d", entry);
            say_item(label, "%s", shown(written));
            return failed(reason, EXIT_SETTINGS_REJECTED);
        }
        warn_notes(warnings, entry, getpar_notes, getpar_note_count);
    }
    dos_text_close(&stream);

    // Every line passed: the reader builds the list as the waiting program's does.
    read_settings(program_path);
    int count = 0, keys = 0, semaphores = 0;
    for (const ExitEntry* e = exit_list; e; e = e->next) {
        warn_entry(warnings, ++count, e);
        if (e->key[0] || e->scancode) ++keys;
        if (e->semaphore[0]) ++semaphores;
    }
    say_item("entries", "%d (%d for keys, %d for semaphores)", count, keys, semaphores);
    return EXIT_DONE;
}
