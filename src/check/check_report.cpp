/*
 * Formats the report's text and writes it to the console one line at a time. Items are built from
 * a label and a value and go through say, which cuts what exceeds its line buffer. The functions
 * that return text share a small ring of static buffers, so a result lasts only until the ring
 * comes round and must not be kept.
 */
#include "check/check_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/errors.h"
#include "platform/common/dos_calendar.h"
#include "platform/dos_console.h"
#include "platform/dos_file.h"

namespace {

enum { LINE_SIZE = 8192, SHOWN_SIZE = 4352, SHOWN_COUNT = 6, LABEL_WIDTH = 16 };

// The seventh request reuses the first buffer. named() can take three of the six by itself, so two
// such calls in one argument list already use up the ring.
char shown_space[SHOWN_COUNT][SHOWN_SIZE];
int shown_next = 0;

char* next_buffer() {
    char* b = shown_space[shown_next];
    shown_next = (shown_next + 1) % SHOWN_COUNT;
    return b;
}

void write_line(const char* text) {
    dos_char_output(text, static_cast<unsigned>(std::strlen(text)));
    dos_char_output("\n", 1);
}

}  // namespace

void say(const char* format, ...) {
    char line[LINE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    write_line(line);
}

void say_section(const char* title) {
    write_line("");
    write_line(title);
}

void say_item(const char* label, const char* format, ...) {
    char value[LINE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(value, sizeof value, format, args);
    va_end(args);
    char head[64];
    std::snprintf(head, sizeof head, "%s:", label);
    // The colon counts in the label's width: "directory:" has 10 characters and gets 6 blanks. The
    // value goes in as an argument, so a percent sign in it is not read as a format.
    say("  %-*s%s", LABEL_WIDTH, head, value);
}

int failed(const char* reason, int code) {
    say_item("FAILED", "%s", shown(reason));
    return code;
}

const char* shown(const char* text) { return con_plain(text, next_buffer(), SHOWN_SIZE); }

const char* on_host(const char* dos_path) {
    char host[4096];
    const int code = dos_host_path(*dos_path ? dos_path : ".", host, sizeof host);
    char plain[4096];
    con_plain(host, plain, sizeof plain);
    char lacks[SHOWN_SIZE];
    char* out = next_buffer();
    if (code == 0)
        std::snprintf(out, SHOWN_SIZE, "(%s)", plain);
    else if (code == DOS_HOST_NO_DRIVE)
        std::snprintf(out, SHOWN_SIZE, "(%s)", err_drive_lacks(dos_path, plain, lacks, sizeof lacks));
    else
        std::snprintf(out, SHOWN_SIZE, "(%s, not there)", plain);
    return out;
}

const char* named(const char* dos_path) {
    char host[4096];
    const int code = dos_host_path(*dos_path ? dos_path : ".", host, sizeof host);
    // Its own buffer is taken before shown() and on_host() take theirs, so the three texts never
    // overlap in the snprintf below.
    char* out = next_buffer();
    if (code == 0 && std::strcmp(host, dos_path) == 0)
        con_plain(dos_path, out, SHOWN_SIZE);
    else
        std::snprintf(out, SHOWN_SIZE, "%s %s", shown(dos_path), on_host(dos_path));
    return out;
}

bool directory_exists(const char* dos_directory) {
    char host[4096];
    return dos_host_path(*dos_directory ? dos_directory : ".", host, sizeof host) == 0;
}

const char* when(uint32_t t, bool seconds) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    DosTm tm;
    dos_time_split(t, &tm);
    char* out = next_buffer();
    if (seconds)
        std::snprintf(out, SHOWN_SIZE, "%s %04d-%02d-%02d %02d:%02d:%02d", days[tm.wday % 7], tm.year + 1900,
                      tm.mon + 1, tm.mday, tm.hour, tm.min, tm.sec);
    else
        std::snprintf(out, SHOWN_SIZE, "%s %04d-%02d-%02d %02d:%02d", days[tm.wday % 7], tm.year + 1900, tm.mon + 1,
                      tm.mday, tm.hour, tm.min);
    return out;
}
