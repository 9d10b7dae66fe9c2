#include "console/errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "platform/common/dos_error.h"

namespace {

char report[256];

// Each message is its text before the file name and after it.
const struct {
    int code;
    const char* before;
    const char* after;
} coded_messages[] = {
    {ERR_DELETE, "Unable to delete '", "' : "},
};

// Appends to the report, cutting at the buffer's end: a long report loses
// its tail, never the start that names the file.
void append(const char* text) {
    const size_t used = strlen(report);
    snprintf(report + used, sizeof report - used, "%s", text);
}

}  // namespace

const char* err_text(int error_number) {
    static const struct {
        int number;
        const char* text;
    } texts[] = {
        {22, "Invalid function number"},
        {2, "No such file or directory"},
        {4, "Too many open files"},
        {5, "Access denied"},
        {6, "Bad file number"},
        {8, "Not enough memory"},
        {80, "File already exists"},
        {1001, "Can't execute"},
        {1002, "Locks not available"},
        {1003, "Disk full"},
        {1004, "I/O error"},
    };
    for (const auto& t : texts)
        if (t.number == error_number) return t.text;
    static char other[16];
    snprintf(other, sizeof other, "Error %d", error_number);
    return other;
}

void err_puts(const char* text, int line_end) {
    con_puts(text);
    if (line_end) con_puts("\r\n");
}

// The names in reports come from the disk or the environment: shown plain.
const char* err_file_text(const char* name, int error_number, char* out, unsigned size) {
    char shown[CON_PLAIN_SIZE];
    snprintf(out, size, "%s : %s", con_plain(name, shown, sizeof shown), err_text(error_number));
    return out;
}

void err_file(const char* name) {
    err_file_text(name, dos_error_number, report, sizeof report);
    err_puts(report, 1);
}

const char* err_drive_lacks(const char* dos_path, const char* lacking, char* out, unsigned size) {
    snprintf(out, size, "drive %c: has no %s", dos_path[0] & ~0x20, lacking);
    return out;
}

void err_code(int code, ...) {
    report[0] = '\0';
    bool known = false;
    for (const auto& m : coded_messages) {
        if (m.code != code) continue;
        va_list args;
        va_start(args, code);
        char name[CON_PLAIN_SIZE];
        con_plain(va_arg(args, const char*), name, sizeof name);
        va_end(args);
        append(m.before);
        append(name);
        append(m.after);
        known = true;
    }
    // Not a code of the table: say so rather than print nothing.
    if (!known) snprintf(report, sizeof report, "Error code %d : ", code);
    append(err_text(dos_error_number));
    err_puts(report, 1);
}

void err_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(report, sizeof report, format, args);
    va_end(args);
    err_puts(report, 0);
}
