// tarvik-fixture: writes the FD files the program reads, for tests, demos
// and trials without an FD system. One function and one table row per
// subcommand.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/event_writer.h"
#include "fixtures/setup_writer.h"

namespace {

// Returns 2, which main passes on as the exit status, so a bad command line can be told from a
// failed write, which gives 1.
int usage_error(const char* command, const char* synopsis, const char* problem) {
    fprintf(stderr, "tarvik-fixture %s: %s\nusage: tarvik-fixture %s\n", command, problem, synopsis);
    return 2;
}

// A directory is a plain prefix of file names, so one without a trailing
// separator gets one: a backslash for a DOS path, else a slash.
std::string as_prefix(const char* dir) {
    std::string d = dir;
    // An empty name stays empty instead of turning into the root directory "/". The empty() test
    // must come first, since back() needs at least one character.
    if (d.empty() || d.back() == '\\' || d.back() == '/') return d;
    // A backslash anywhere or a drive colon marks a DOS path: "C:" becomes "C:\" and "fd\mail"
    // becomes "fd\mail\", while "/var/fd" becomes "/var/fd/".
    const bool dos = d.find('\\') != std::string::npos || (d.size() >= 2 && d[1] == ':');
    return d + (dos ? '\\' : '/');
}

const char SETUP_SYNOPSIS[] = "setup OUT_FILE --system-dir DIR [--semaphore-dir DIR] [--options N]";

int run_setup(int argc, char** argv) {
    const char* out = nullptr;
    // Null tells a missing --system-dir from an empty one, which passes the check after the loop
    // and stays an empty prefix.
    const char* system = nullptr;
    const char* semaphore = "";
    unsigned long options = 0;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        // An option that ends the command line matches none of the value branches and falls
        // through to the "--" branch, which reports the lacking value. Otherwise the next argument
        // is taken as the value, whatever it looks like.
        const bool has_value = i + 1 < argc;
        if (strcmp(a, "--system-dir") == 0 && has_value) {
            system = argv[++i];
        } else if (strcmp(a, "--semaphore-dir") == 0 && has_value) {
            semaphore = argv[++i];
        } else if (strcmp(a, "--options") == 0 && has_value) {
            char* end = nullptr;
            errno = 0;
            options = strtoul(argv[++i], &end, 0);
            // errno catches overflow, the second test an empty argument and the third trailing
            // characters. The upper bound matters where unsigned long has 64 bits, because the
            // cast to uint32_t below would drop the high ones.
            if (errno || !*argv[i] || *end || options > 0xFFFFFFFFul)
                return usage_error("setup", SETUP_SYNOPSIS, "--options takes a number (decimal, or hex with 0x)");
        } else if (a[0] == '-' && a[1] == '-') {
            return usage_error("setup", SETUP_SYNOPSIS, has_value ? "unknown option" : "option without value");
        } else if (!out) {
            out = a;
        } else {
            return usage_error("setup", SETUP_SYNOPSIS, "more than one output file");
        }
    }
    if (!out) return usage_error("setup", SETUP_SYNOPSIS, "no output file");
    if (!system) return usage_error("setup", SETUP_SYNOPSIS, "--system-dir is required");

    // The length check comes after the separator is added, so a directory of 127 characters
    // without one grows to 128 and is refused.
    const std::string sys = as_prefix(system);
    const std::string sem = as_prefix(semaphore);
    // The program refuses directories that don't fit its 128-byte strings.
    if (sys.size() > 127 || sem.size() > 127)
        return usage_error("setup", SETUP_SYNOPSIS, "a directory is longer than 127 characters");

    const SetupFields fields = setup_fields(sys.c_str(), sem.c_str(), static_cast<uint32_t>(options));
    if (setup_file_write(out, fields) != 0) {
        fprintf(stderr, "tarvik-fixture setup: can't write %s: %s\n", out, strerror(errno));
        return 1;
    }
    return 0;
}

const char EVENTS_SYNOPSIS[] =
    "events OUT_FILE [--fill N] {--event DAYS,SIGN,HH:MM,ERRORLEVEL[,LASTRUN] | --offset HH:MM | --other CHAR}...\n"
    "                       [--repeat N] [--tail N]";

// A number in [0, max]: decimal, or hex with 0x.
bool events_number(const char* text, unsigned long max, unsigned long* out) {
    char* end = nullptr;
    // strtoul leaves errno alone on success, so an older error would otherwise make a good number
    // fail.
    errno = 0;
    *out = strtoul(text, &end, 0);
    // end == text means that no digits were found. The minus sign needs its own test because
    // strtoul negates in unsigned arithmetic instead of failing. *out is written even when the
    // answer is false, so callers use it only after true.
    return !errno && end != text && *end == '\0' && text[0] != '-' && *out <= max;
}

bool events_time(const char* text, uint8_t* hour, uint8_t* minute) {
    unsigned h, m;
    char rest;
    // The third conversion must fail: "07:30" gives 2, "07:30x" gives 3 and "07" gives 1. The
    // values are bounded only by the byte that holds them, so 25:70 is accepted.
    if (sscanf(text, "%u:%u%c", &h, &m, &rest) != 2 || h > 255 || m > 255) return false;
    *hour = static_cast<uint8_t>(h);
    *minute = static_cast<uint8_t>(m);
    return true;
}

// "all", day names joined by '/' (mo/tu/we/th/fr/sa/su), or the bits as a number.
bool events_days(const std::string& text, uint8_t* days) {
    unsigned long n;
    if (text == "all") {
        *days = EVENT_EVERY_DAY;
        return true;
    }
    // A number is stored as it stands, 0 included, whereas the named form below has to yield at
    // least one day.
    if (events_number(text.c_str(), 0xFF, &n)) {
        *days = static_cast<uint8_t>(n);
        return true;
    }
    // Two letters per day, so half a name's offset is its bit: mo is bit 0, su bit 6.
    static const char names[] = "motuwethfrsasu";
    *days = 0;
    // Each step covers two letters and a slash. "mo/we" finds offsets 0 and 4, which set bits 0
    // and 2, giving 5.
    for (size_t at = 0; at < text.size(); at += 3) {
        const std::string day = text.substr(at, 2);
        const char* hit = day.size() == 2 ? strstr(names, day.c_str()) : nullptr;
        // An odd offset is a match across two neighbouring names, such as "ot" from "motu", and no
        // day.
        if (!hit || (hit - names) % 2 || (at + 2 < text.size() && text[at + 2] != '/')) return false;
        *days = static_cast<uint8_t>(*days | 1u << ((hit - names) / 2));
    }
    // Refuses an empty text, for which the loop never runs.
    return *days != 0;
}

// YYMMDD (80-99 are 19xx, the rest 20xx) or YYYYMMDD, or 0 for never.
bool events_date(const std::string& text, uint16_t* date) {
    if (text == "0") {
        *date = 0;
        return true;
    }
    if ((text.size() != 6 && text.size() != 8) || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // The count of year digits, 2 or 4: "950314" splits into 95, 03 and 14 and becomes 14 March
    // 1995.
    const size_t y = text.size() - 4;
    int year = atoi(text.substr(0, y).c_str());
    if (y == 2) year += year >= 80 ? 1900 : 2000;
    const int month = atoi(text.substr(y, 2).c_str());
    const int day = atoi(text.substr(y + 2, 2).c_str());
    // The day is compared with 31 whatever the month.
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    *date = event_packed_date(year, month, day);
    return true;
}

// Splits the text at its commas and checks every part before building the record, so *r is
// untouched when the answer is false.
bool events_exit(const char* text, uint8_t fill, EventRecord* r) {
    std::string part[5];
    int n = 0;
    // n is the index of the current part until the end of the text, where the last increment makes
    // it the count. A fifth comma returns before part[5] could be written. Empty parts are kept
    // and fail the checks below.
    for (const char* p = text;; ++p) {
        if (*p == '\0') {
            ++n;
            break;
        }
        if (*p != ',')
            part[n].push_back(*p);
        else if (++n == 5)
            return false;
    }
    uint8_t days, hour, minute;
    unsigned long level;
    uint16_t last_run = 0;
    // The count is tested first, so only filled parts are parsed. With four parts last_run stays
    // 0, which means never.
    if (n < 4 || n > 5 || !events_days(part[0], &days) || part[1].size() != 1 ||
        !events_time(part[2].c_str(), &hour, &minute) || !events_number(part[3].c_str(), 255, &level) ||
        (n == 5 && !events_date(part[4], &last_run)))
        return false;
    // Any single character other than the dot is stored unchanged.
    const uint8_t sign = part[1] == "." ? ' ' : static_cast<uint8_t>(part[1][0]);
    *r = event_exit(days, sign, hour, minute, static_cast<uint8_t>(level), last_run, fill);
    return true;
}

// Records are built as their options are met, with the fill value of that moment. --repeat and
// --tail are only remembered until the write, so their position doesn't matter and the last one
// given wins.
int run_events(int argc, char** argv) {
    const char* out = nullptr;
    std::vector<EventRecord> records;
    unsigned long repeat = 1, tail = 0, fill = 0;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        EventRecord r;
        uint8_t hour, minute;
        if (strcmp(a, "--event") == 0 && has_value) {
            if (!events_exit(argv[++i], static_cast<uint8_t>(fill), &r))
                return usage_error("events", EVENTS_SYNOPSIS,
                                   "--event takes DAYS,SIGN,HH:MM,ERRORLEVEL[,LASTRUN]: DAYS all, mo/we/fr or a "
                                   "number; SIGN + - or . (none); LASTRUN YYMMDD or 0");
            records.push_back(r);
        } else if (strcmp(a, "--offset") == 0 && has_value) {
            if (!events_time(argv[++i], &hour, &minute))
                return usage_error("events", EVENTS_SYNOPSIS, "--offset takes HH:MM");
            records.push_back(event_offset(hour, minute, static_cast<uint8_t>(fill)));
        } else if (strcmp(a, "--other") == 0 && has_value) {
            const char* kind = argv[++i];
            if (strlen(kind) != 1 || kind[0] == 'X' || kind[0] == '@')
                return usage_error("events", EVENTS_SYNOPSIS, "--other takes one character other than X and @");
            // Built as an exit event for every day at 00:00 with errorlevel 0; then only the kind
            // is replaced.
            r = event_exit(EVENT_EVERY_DAY, ' ', 0, 0, 0, 0, static_cast<uint8_t>(fill));
            r.kind = static_cast<uint8_t>(kind[0]);
            records.push_back(r);
        } else if (strcmp(a, "--fill") == 0 && has_value) {
            if (!events_number(argv[++i], 255, &fill))
                return usage_error("events", EVENTS_SYNOPSIS, "--fill takes a number from 0 to 255");
        } else if (strcmp(a, "--repeat") == 0 && has_value) {
            // events_number accepts 0, so zero needs its own refusal.
            if (!events_number(argv[++i], 100000000, &repeat) || repeat == 0)
                return usage_error("events", EVENTS_SYNOPSIS, "--repeat takes a number from 1 to 100000000");
        } else if (strcmp(a, "--tail") == 0 && has_value) {
            // One less than the 22 bytes of piece below, so the tail is always cut short of the
            // whole piece.
            if (!events_number(argv[++i], 21, &tail))
                return usage_error("events", EVENTS_SYNOPSIS, "--tail takes a number from 0 to 21");
        } else if (a[0] == '-' && a[1] == '-') {
            return usage_error("events", EVENTS_SYNOPSIS, has_value ? "unknown option" : "option without value");
        } else if (!out) {
            out = a;
        } else {
            return usage_error("events", EVENTS_SYNOPSIS, "more than one output file");
        }
    }
    // Records are not required: without any, the writer gets a count of 0.
    if (!out) return usage_error("events", EVENTS_SYNOPSIS, "no output file");
    // The tail: the start of an exit event at 00:00, which would win if it were read as a record.
    uint8_t piece[22];
    event_record_bytes(event_exit(EVENT_EVERY_DAY, ' ', 0, 0, 99), piece);
    if (event_file_write(out, records.data(), records.size(), repeat, piece, tail) != 0) {
        fprintf(stderr, "tarvik-fixture events: can't write %s: %s\n", out, strerror(errno));
        return 1;
    }
    return 0;
}

// Both the dispatch in main and the help text run over this table, so a new row is enough for
// both.
const struct Subcommand {
    const char* name;
    const char* synopsis;
    const char* about;
    int (*run)(int argc, char** argv);  // the arguments after the subcommand
} subcommands[] = {
    {"setup", SETUP_SYNOPSIS,
     "writes a valid FD system file: the event file directory, the semaphore directory\n"
     "      (empty: the same) and the option bits (8: enhanced keyboard)",
     run_setup},
    {"events", EVENTS_SYNOPSIS,
     "writes an event file: exit events, time offsets and other records in the order given,\n"
     "      --repeat times over, then --tail stray bytes; --fill sets the unused bytes of the\n"
     "      records that follow it",
     run_events},
};

int usage(FILE* to) {
    fprintf(to, "usage: tarvik-fixture COMMAND ARGS...\n");
    for (const auto& s : subcommands) fprintf(to, "  tarvik-fixture %s\n      %s\n", s.synopsis, s.about);
    // Help that was asked for goes to stdout and counts as success; the same text on stderr
    // follows a mistake and gives 2.
    return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(stderr);
    if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) return usage(stdout);
    // The program and subcommand names are skipped, so the run functions count their arguments
    // from 0, and their result becomes the exit status.
    for (const auto& s : subcommands)
        if (strcmp(argv[1], s.name) == 0) return s.run(argc - 2, argv + 2);
    fprintf(stderr, "tarvik-fixture: unknown command '%s'\n", argv[1]);
    return usage(stderr);
}
