#include "check/check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/exit_codes.h"
#include "events/pending_exit.h"
#include "fdsys/task_number.h"
#include "check/check_report.h"
#include "main/keys.h"
#include "main/startup.h"
#include "platform/dos_console.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "platform/dos_keyboard.h"
#include "platform/dos_process.h"
#include "platform/dos_time.h"

namespace {

enum { LINE_SIZE = 8192, SHOWN_SIZE = 4352, SHOWN_COUNT = 6, LABEL_WIDTH = 16 };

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

// The environment's first, then the exit entries' and the records', each
// in order.
int warning_order(const CheckWarning& w) {
    const int group = w.code == CW_VIDEO_UNKNOWN || warning_unwatched(&w) ? 0 : w.code >= CW_EVENT_NO_DAY ? 2 : 1;
    return group << 24 | (w.where & 0xFFFFFF);
}

void report_warnings(CheckWarnings* warnings) {
    say_section("Warnings");
    if (warnings->count == 0) say("  none");
    CheckWarning* w = warnings->w;
    for (int i = 1; i < warnings->count; ++i) {
        for (int j = i; j > 0 && warning_order(w[j - 1]) > warning_order(w[j]); --j) {
            const CheckWarning t = w[j];
            w[j] = w[j - 1];
            w[j - 1] = t;
        }
    }
    for (int i = 0; i < warnings->count; ++i) {
        char text[512];
        warning_text(&w[i], text, sizeof text);
        say("  %s", text);
    }
    if (warnings->dropped) say("  and %d more", warnings->dropped);
}

const char* step_name(int step) {
    static const char* const names[] = {"the settings file", "the FD system file", "the event file"};
    return names[step];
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
    say("  %-*s%s", LABEL_WIDTH, head, value);
}

const char* shown(const char* text) { return con_plain(text, next_buffer(), SHOWN_SIZE); }

const char* on_host(const char* dos_path) {
    char host[4096];
    const int code = dos_host_path(*dos_path ? dos_path : ".", host, sizeof host);
    char plain[4096];
    con_plain(host, plain, sizeof plain);
    char* out = next_buffer();
    if (code == 0)
        std::snprintf(out, SHOWN_SIZE, "(%s)", plain);
    else if (code == DOS_HOST_NO_DRIVE)
        std::snprintf(out, SHOWN_SIZE, "(drive %c: has no %s)", dos_path[0] & ~0x20, plain);
    else
        std::snprintf(out, SHOWN_SIZE, "(%s, not there)", plain);
    return out;
}

const char* named(const char* dos_path) {
    char host[4096];
    const int code = dos_host_path(*dos_path ? dos_path : ".", host, sizeof host);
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

void tarvik_check(const char* program_path) {
    static CheckWarnings warnings;
    warnings.count = warnings.dropped = 0;
    const uint32_t now = dos_time_now();
    const int task = task_number();
    say("tarvik --check: the start-up of task %d as the waiting program runs it, at %s;", task, when(now, true));
    say("nothing is waited for, written or deleted.");
    const char* task_value = dos_getenv("TASK");
    const char* video = dos_getenv("VIDEO");
    say_section("Environment");
    say_item("TASK", "%s", task_value ? shown(task_value) : "not set: task 0");
    say_item("VIDEO", "%s", video ? shown(video) : "not set: BIOS, the terminal");
    warn_video(&warnings, video);
    warn_blanks(&warnings, "FD", dos_getenv("FD"));
    warn_blanks(&warnings, "TASK", task_value);
    warn_blanks(&warnings, "VIDEO", video);

    // As at the start of the waiting program: the handles below 14 taken,
    // so that every file of the check gets the handle it would get there.
    reserve_handles(program_path);
    CheckSchedule next{NOTHING_DUE, -1, ERRORLEVEL_NOTHING_SCHEDULED};
    int code = EXIT_DONE;
    int step = 0;
    if ((code = check_settings(program_path, &warnings)) == EXIT_DONE) {
        step = 1;
        if ((code = check_system_file()) == EXIT_DONE) {
            warn_keys(&warnings, exit_list, key_read_function == BIOS_KEY_READ_ENHANCED);
            step = 2;
            code = check_event_file(now, &warnings, &next);
        }
    }
    char first_pass[512] = "";
    if (code == EXIT_DONE) check_exit_entries(now, &next, &warnings, first_pass, sizeof first_pass);
    report_warnings(&warnings);
    say_section("Result");
    bool unwatched = false;
    for (int i = 0; i < warnings.count; ++i) unwatched = unwatched || warning_unwatched(&warnings.w[i]);
    if (code == EXIT_DONE && unwatched) {
        say_item("start-up", "succeeds, FD exit semaphores are not watched (exit code 0)");
        say_item("first pass", "%s", first_pass);
    } else if (code == EXIT_DONE) {
        say_item("start-up", "succeeds (exit code 0)");
        say_item("first pass", "%s", first_pass);
    } else
        say_item("start-up", "fails at %s, as reported above: the waiting program ends with exit code %d",
                 step_name(step), code);
    dos_exit(code);
}
