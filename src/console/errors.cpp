#include "console/errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "platform/dos_error.h"

namespace {

char report[256];

const char* const coded_messages[] = {
    "Unable to open '%s' : ",           "Unable to create '%s' : ", "Unable to delete '%s' : ",
    "Unable to rename '%s' to '%s' : ", "Error reading '%s' : ",    "Error writing '%s' : ",
    "Error seeking in '%s' : ",         "Error executing '%s' : ",  "Unable to change directory to '%s' : ",
};
const char* const memory_messages[] = {
    "Unable to allocate sufficient memory (%s)",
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

void err_code(int code, ...) {
    const char* format = nullptr;
    bool with_text = true;
    if (code >= 1 && code <= 9) {
        format = coded_messages[code - 1];
    } else if (code == ERR_NO_MEMORY) {
        format = memory_messages[code - ERR_NO_MEMORY];
        with_text = false;
    }
    if (!format) {
        // Not a code of the tables: say so rather than print nothing.
        snprintf(report, sizeof report, "Error code %d : ", code);
    } else {
        // Every row takes string arguments only; the rename row takes two.
        va_list args;
        va_start(args, code);
        char a[CON_PLAIN_SIZE], b[CON_PLAIN_SIZE];
        con_plain(va_arg(args, const char*), a, sizeof a);
        con_plain(code == ERR_RENAME ? va_arg(args, const char*) : "", b, sizeof b);
        va_end(args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        snprintf(report, sizeof report, format, a, b);
#pragma GCC diagnostic pop
    }
    const int error_number = dos_error_number;
    if (with_text) append(err_text(error_number));
    err_puts(report, 1);
}

void err_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(report, sizeof report, format, args);
    va_end(args);
    err_puts(report, 0);
}
