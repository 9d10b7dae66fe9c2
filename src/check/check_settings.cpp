// The settings step of tarvik --check: the waiting program's own reader,
// which builds the exit entries; each line's notes are had as it is read,
// and a line it rejects is reported with its number and its reason.
#include "check/check_settings.h"

#include <cstdio>
#include <cstring>

#include "check/check_report.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/exit_codes.h"
#include "platform/common/dos_error.h"
#include "settings/key_entry.h"
#include "settings/settings.h"
#include "settings/switches.h"

namespace {

enum { NAME_SIZE = 128 };

// Called by the settings reader with the list of warnings as its context. The notes lie in globals
// beside the entry, not in it, so they are copied to the list here, under the entry's line.
void note_line(void* context, const ExitEntry* entry) {
    warn_notes(static_cast<CheckWarnings*>(context), entry->line, getpar_notes, getpar_note_count);
}

}  // namespace

int check_settings(const char* program_path, CheckWarnings* warnings) {
    say_section("Settings");
    say_item("program", "%s", shown(program_path));
    char name[NAME_SIZE];
    if (settings_file_name(program_path, name, sizeof name) != 0) {
        char reason[256];
        settings_name_failure_text(program_path, reason, sizeof reason);
        return failed(reason, settings_exit_code(SETTINGS_NOT_READ));
    }
    say_item("settings file", "%s, the program's path with the extension %s", named(name), SETTINGS_EXTENSION);

    static SettingsRejected rejected;
    const SettingsLineVerdict verdict = settings_read_file(name, note_line, warnings, &rejected);
    // One code serves every failure below, so the report ends with the exit code that belongs to
    // the reader's verdict.
    const int code = settings_exit_code(settings_read_of(verdict));
    if (verdict == SETTINGS_FILE_NOT_OPENED || verdict == SETTINGS_FILE_NOT_READ) {
        char reason[512];
        return failed(err_file_text(name, dos_error_number, reason, sizeof reason), code);
    }
    if (verdict == SETTINGS_LINE_NO_MEMORY) return failed(SETTINGS_NO_MEMORY_TEXT, code);
    // File and memory failures have returned by now, so what is left is a rejected line, and only
    // here are the fields of `rejected` used.
    if (verdict != SETTINGS_LINE_TAKEN) {
        char label[32];
        std::snprintf(label, sizeof label, "line %ld", static_cast<long>(rejected.line));
        say_item(label, "%s", shown(rejected.text));
        return failed(rejected.message, code);
    }
    int count = 0, keys = 0, semaphores = 0;
    // Reached only when the whole file was taken. An entry with both a key and a semaphore counts
    // in both figures: one of each kind and one with both give "3 (2 for keys, 2 for semaphores)".
    for (const ExitEntry* e = exit_list; e; e = e->next) {
        ++count;
        warn_entry(warnings, e->line, e);
        if (entry_has_key(e)) ++keys;
        if (e->semaphore[0]) ++semaphores;
    }
    say_item("entries", "%d (%d for keys, %d for semaphores)", count, keys, semaphores);
    return EXIT_DONE;
}
