// tarvik --check's warnings: what the parser notes of a value, what the
// fields of an entry and of a record can never do as meant, and the lines
// that say so.
#include "check/check_warnings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "check/warning_text.h"
#include "events/event_record.h"
#include "fixtures/event_writer.h"
#include "settings/settings.h"
#include "settings/switches.h"

namespace {

// Feeds the parser and the warn_ functions from tables of inputs and compares the codes, places
// and finished sentences that come back. The path runs from a settings line through getpar, whose
// notes land in the globals getpar_notes and getpar_note_count, to warn_notes, and from there to
// warning_text. The other checks skip the parser and are given hand-built entries, environment
// values, disks and event records. A case starts with a zeroed CheckWarnings, because the warn_
// functions append to the list they are given. Codes are compared as a sequence, so the order in
// which a function adds its warnings is part of what is tested.
std::vector<uint8_t> codes_of(const CheckWarnings& list) {
    std::vector<uint8_t> codes;
    for (int i = 0; i < list.count; ++i) codes.push_back(list.w[i].code);
    return codes;
}

// --- What the parser notes of a value ---------------------------------------

struct Noted {
    const char* row;
    uint8_t kind;
    // The value the setting ends up with, widened so that 16-bit and 32-bit settings compare
    // alike. For a cut text it is the length kept: 15 for a key of 17 letters.
    int64_t stored;
};

// Splits the line at single blanks, runs getpar over the pieces and copies the global notes out,
// so a result stays valid after the next parse overwrites them. Two blanks in a row would give an
// empty argument, and a value can't contain a blank here.
std::vector<Noted> parse_notes(const std::string& line) {
    std::vector<std::string> args;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        args.push_back(line.substr(start, end - start));
        // At the last word end is line.size(), so start lands one past it and the loop stops.
        start = end + 1;
    }
    // The pointers are taken only once args has stopped growing: a push_back that reallocates
    // would move the strings and leave earlier pointers dangling.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    int16_t position = 0;
    // A noted value is still an accepted one: getpar has to return 0 even for /e=abc. The check
    // isn't fatal, so the notes are collected and compared after a failure too.
    EXPECT_EQ(0, getpar(settings_table, argv.data(), &position, static_cast<int16_t>(argv.size()))) << line;
    std::vector<Noted> notes;
    for (int i = 0; i < getpar_note_count; ++i)
        notes.push_back(Noted{getpar_notes[i].row->name, getpar_notes[i].kind, getpar_notes[i].stored});
    return notes;
}

// Numbers that don't fit are followed to what is really stored. 65556 is 65536 + 20, so a 16-bit
// errorlevel keeps 20; 40000 becomes 40000 - 65536 = -25536; hexadecimal 12345 keeps 2345.
// /waittime is wider, and 99999999999 stops at 2147483647. The neighbours 32767, ffff and a
// 15-letter key pin the last values that fit without a note.
TEST(CheckNotes, ValuesThatAreNotWhollyOfTheirKind) {
    const struct {
        const char* line;
        std::vector<Noted> notes;
    } cases[] = {
        {"/e=20 /key=F1 /scancode=3b00 /waittime=60", {}},
        {"/e=-7 /scancode=0x3B00 /sincetime=+5", {}},
        {"/e=abc", {{"errorlevel", GETPAR_NOTE_NO_DIGITS, 0}}},
        {"/e=", {{"errorlevel", GETPAR_NOTE_NO_DIGITS, 0}}},
        {"/e=-", {{"errorlevel", GETPAR_NOTE_NO_DIGITS, 0}}},
        {"/waittime=5s", {{"waittime", GETPAR_NOTE_TRAILING, 5}}},
        {"/e=1O", {{"errorlevel", GETPAR_NOTE_TRAILING, 1}}},
        {"/scancode=zz", {{"scancode", GETPAR_NOTE_NOT_HEX, 0}}},
        {"/scancode=3b00h", {{"scancode", GETPAR_NOTE_NOT_HEX, 0x3b00}}},
        {"/scancode=", {{"scancode", GETPAR_NOTE_NOT_HEX, 0}}},
        // A 16-bit field keeps the low bits; a saturated conversion is noted too.
        {"/e=65556", {{"errorlevel", GETPAR_NOTE_RANGE, 20}}},
        {"/e=40000", {{"errorlevel", GETPAR_NOTE_RANGE, 40000 - 65536}}},
        {"/e=32767", {}},
        {"/waittime=99999999999", {{"waittime", GETPAR_NOTE_RANGE, 2147483647}}},
        {"/scancode=12345", {{"scancode", GETPAR_NOTE_RANGE, 0x2345}}},
        {"/scancode=ffff", {}},
        {"/key=ABCDEFGHIJKLMNOPQ", {{"key", GETPAR_NOTE_CUT, 15}}},
        {"/key=ABCDEFGHIJKLMNO", {}},
        {"/e=2x /waittime=y", {{"errorlevel", GETPAR_NOTE_TRAILING, 2}, {"waittime", GETPAR_NOTE_NO_DIGITS, 0}}},
    };
    for (const auto& c : cases) {
        const std::vector<Noted> got = parse_notes(c.line);
        // Fatal on purpose: the loop below indexes the expected notes by the size of the actual
        // ones, and would read past the end if the counts differed.
        ASSERT_EQ(c.notes.size(), got.size()) << c.line;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_STREQ(c.notes[i].row, got[i].row) << c.line;
            EXPECT_EQ(c.notes[i].kind, got[i].kind) << c.line;
            EXPECT_EQ(c.notes[i].stored, got[i].stored) << c.line;
        }
    }
}

// The note count is global, so the note left by the first call would show up in the second if
// getpar didn't reset it.
TEST(CheckNotes, EachCallStartsAfresh) {
    EXPECT_EQ(1u, parse_notes("/e=abc").size());
    EXPECT_EQ(0u, parse_notes("/e=1").size());
}

TEST(CheckNotes, BecomeWarningsOfTheirEntry) {
    // Called for what it leaves in getpar_notes; the returned copy isn't needed. /e is given
    // twice, and both of its notes must survive, in the order of the arguments: the texts checked
    // below rely on /waittime being at index 1 and /scancode at index 2.
    parse_notes("/e=abc /waittime=5s /scancode=zz /key=ABCDEFGHIJKLMNOPQ /e=99999");
    CheckWarnings list{};
    warn_notes(&list, 4, getpar_notes, getpar_note_count);
    EXPECT_EQ((std::vector<uint8_t>{CW_NO_DIGITS, CW_TRAILING, CW_NOT_HEX, CW_CUT, CW_RANGE}), codes_of(list));
    for (int i = 0; i < list.count; ++i) EXPECT_EQ(4, list.w[i].where);
    char text[512];
    warning_text(&list.w[1], text, sizeof text);
    EXPECT_STREQ("line 4: /waittime=5s has characters after its digits: 5 is used", text);
    warning_text(&list.w[2], text, sizeof text);
    EXPECT_STREQ("line 4: /scancode=zz has characters that are not hexadecimal: 0000h is used", text);
}

// --- The fields of an entry -------------------------------------------------

ExitEntry entry(const char* key, uint16_t scancode, int16_t errorlevel, const char* semaphore = "",
                const char* description = "") {
    // Fields not set below keep their initial values. The test of keys against each other fills in
    // line and next itself, once the entries are at their final addresses.
    ExitEntry e{};
    // snprintf cuts a text that is too long for its field and still terminates it.
    snprintf(e.key, sizeof e.key, "%s", key);
    e.scancode = scancode;
    e.errorlevel = errorlevel;
    snprintf(e.semaphore, sizeof e.semaphore, "%s", semaphore);
    snprintf(e.description, sizeof e.description, "%s", description);
    return e;
}

// An errorlevel is judged by its low 8 bits: 300 gives 44, 258 gives 2 and so is reported as
// reserved too, while 256 gives 0 and gets only the low-bits warning. A semaphore with errorlevel
// 0 is fine when its extension can supply digits, as in RESULT.7, RESULT.1? or RESULT.*; the dot
// in C:\IN.X\DONE belongs to a directory and doesn't count. A key word that Alt-Z takes is
// reported alone, without a second warning for its errorlevel 2.
TEST(CheckWarningsOfEntries, WhatCanNeverWorkAsMeant) {
    const struct {
        const char* why;
        ExitEntry e;
        // In the order warn_entry adds them; the same codes in another order fail.
        std::vector<uint8_t> codes;
    } cases[] = {
        {"a key that fires", entry("F1", 0x3b00, 20), {}},
        {"a semaphore with its own errorlevel", entry("", 0, 30, "DONE.FLG"), {}},
        {"a semaphore taking the extension", entry("", 0, 0, "RESULT.*"), {}},
        {"no key name", entry("", 0x3b00, 20), {CW_KEY_NO_NAME}},
        {"errorlevel 0", entry("F1", 0x3b00, 0), {CW_KEY_NO_ERRORLEVEL}},
        {"errorlevel 0 beside a semaphore",
         entry("F1", 0x3b00, 0, "DONE.FLG"),
         {CW_KEY_NO_ERRORLEVEL, CW_SEMAPHORE_LEVEL_ZERO}},
        {"no errorlevel, an extension without digits", entry("", 0, 0, "DONE.FLG"), {CW_SEMAPHORE_LEVEL_ZERO}},
        {"no errorlevel, no extension", entry("", 0, 0, "C:\\IN.X\\DONE"), {CW_SEMAPHORE_LEVEL_ZERO}},
        {"no errorlevel, a letter before the wildcard", entry("", 0, 0, "C:\\IN\\*.P*"), {CW_SEMAPHORE_LEVEL_ZERO}},
        {"no errorlevel, the extension's digits", entry("", 0, 0, "RESULT.7"), {}},
        {"no errorlevel, digits then a wildcard", entry("", 0, 0, "RESULT.1?"), {}},
        {"no scan code", entry("F1", 0, 20), {CW_KEY_NO_SCANCODE}},
        {"Alt-K", entry("K", 0x2500, 20), {CW_KEY_BUILT_IN}},
        {"Alt-Q", entry("Q", 0x1000, 20), {CW_KEY_BUILT_IN}},
        {"Alt-Z, with an errorlevel that would be wrong too", entry("Z", 0x2C00, 2), {CW_KEY_BUILT_IN}},
        {"Alt-K's character code differs", entry("K", 0x256B, 20), {}},
        {"errorlevel 300", entry("F1", 0x3b00, 300), {CW_ERRORLEVEL_LOW_BITS}},
        {"errorlevel 255", entry("F1", 0x3b00, 255), {}},
        {"errorlevel -1", entry("", 0, -1, "DONE.FLG"), {CW_ERRORLEVEL_LOW_BITS}},
        {"errorlevel 256 on a semaphore", entry("", 0, 256, "DONE.FLG"), {CW_ERRORLEVEL_LOW_BITS}},
        {"errorlevel 258", entry("F1", 0x3b00, 258), {CW_ERRORLEVEL_LOW_BITS, CW_ERRORLEVEL_RESERVED}},
        {"errorlevel 1", entry("F1", 0x3b00, 1), {CW_ERRORLEVEL_RESERVED}},
        {"errorlevel 2", entry("", 0, 2, "DONE.FLG"), {CW_ERRORLEVEL_RESERVED}},
        {"errorlevel 10", entry("F1", 0x3b00, 10), {CW_ERRORLEVEL_RESERVED}},
        {"errorlevel 11", entry("F1", 0x3b00, 11), {}},
        {"a description alone", entry("", 0, 20, "", "Mail"), {CW_DOES_NOTHING}},
        {"nothing at all", entry("", 0, 0), {CW_DOES_NOTHING}},
    };
    for (const auto& c : cases) {
        CheckWarnings list{};
        // The 3 is merely the line number to report; only the codes are compared here.
        warn_entry(&list, 3, &c.e);
        EXPECT_EQ(c.codes, codes_of(list)) << c.why;
    }
}

// Keys judged against each other and the keyboard SETUP.FD selects.
TEST(CheckWarningsOfEntries, KeysThatAnotherEntryOrTheKeyboardKeepsFromFiring) {
    const struct {
        const char* why;
        std::vector<ExitEntry> entries;
        bool enhanced;
        // The line is that of the entry that can't fire, not of the one that shadows it.
        std::vector<std::pair<uint8_t, int32_t>> warnings;  // code and line
    } cases[] = {
        {"two keys", {entry("F1", 0x3b00, 20), entry("F2", 0x3c00, 21)}, false, {}},
        {"the same word twice", {entry("F1", 0x3b00, 20), entry("F1b", 0x3b00, 21)}, false, {{CW_KEY_DUPLICATE, 2}}},
        {"the first can't fire", {entry("F1", 0x3b00, 0), entry("F1b", 0x3b00, 21)}, false, {}},
        {"F11 on the standard keyboard", {entry("F11", 0x8500, 20)}, false, {{CW_KEY_ENHANCED_ONLY, 1}}},
        {"F11 on the enhanced keyboard", {entry("F11", 0x8500, 20)}, true, {}},
        {"grey Up, enhanced word", {entry("Up", 0x48E0, 20)}, false, {{CW_KEY_ENHANCED_ONLY, 1}}},
        {"Up, a word both give", {entry("Up", 0x4800, 20)}, false, {}},
        {"a word no key gives is not this warning", {entry("X", 0x0001, 20)}, false, {}},
        {"a built-in key's word is warned elsewhere", {entry("K", 0x2500, 20), entry("K2", 0x2500, 21)}, false, {}},
    };
    for (const auto& c : cases) {
        // The cases are const and the chain has to be written, so a copy is linked. The next
        // pointers refer to elements of this vector, which must not be resized or copied from here
        // until warn_keys has returned.
        std::vector<ExitEntry> list = c.entries;
        for (size_t i = 0; i < list.size(); ++i) {
            list[i].line = static_cast<int32_t>(i + 1);
            list[i].next = i + 1 < list.size() ? &list[i + 1] : nullptr;
        }
        CheckWarnings warnings{};
        warn_keys(&warnings, list.data(), c.enhanced);
        std::vector<std::pair<uint8_t, int32_t>> got;
        for (int i = 0; i < warnings.count; ++i) got.emplace_back(warnings.w[i].code, warnings.w[i].where);
        EXPECT_EQ(c.warnings, got) << c.why;
    }
}

// Letter case doesn't matter, but the rest has to match exactly: "DOS " with its blank is unknown.
// An unset variable is no mistake, while one set to an empty text is.
TEST(CheckWarningsOfEntries, VideoValues) {
    const struct {
        const char* value;
        bool warned;
    } cases[] = {{nullptr, false}, {"DOS", false}, {"ansi", false}, {"Int29", false},
                 {"BIOS", false},  {"VGA", true},  {"", true},      {"DOS ", true}};
    for (const auto& c : cases) {
        CheckWarnings list{};
        warn_video(&list, c.value);
        EXPECT_EQ(c.warned ? std::vector<uint8_t>{CW_VIDEO_UNKNOWN} : std::vector<uint8_t>{}, codes_of(list))
            << (c.value ? c.value : "(unset)");
    }
}

// The unnamed client matters only on NFS and cached locks only on SMB. Several cases set the flag
// that belongs to the other kind, which must stay without effect.
TEST(CheckWarningsOfEntries, TheEventFilesDiskEachFlagOnlyOfItsKind) {
    const struct {
        uint8_t kind;
        bool locks_cached, unnamed_client;
        std::vector<uint8_t> codes;
    } cases[] = {
        {DOS_DISK_NFS, false, true, {CW_EVENT_NFS_UNNAMED}},
        {DOS_DISK_NFS, true, false, {}},
        {DOS_DISK_SMB, true, false, {CW_EVENT_LEASE_LOCKS}},
        {DOS_DISK_SMB, false, true, {}},
        {DOS_DISK_OTHER, true, true, {}},
        {DOS_DISK_NOT_KNOWN, true, true, {}},
    };
    for (const auto& c : cases) {
        DosDisk disk{c.kind, c.locks_cached, c.unnamed_client, "(none)", "strict"};
        CheckWarnings list{};
        warn_disk(&list, &disk);
        EXPECT_EQ(c.codes, codes_of(list)) << int(c.kind) << c.locks_cached << c.unnamed_client;
        if (!c.codes.empty()) {
            // The warning carries the text its sentence quotes: the host name for NFS, the cache
            // mode for SMB.
            EXPECT_STREQ(c.kind == DOS_DISK_NFS ? "(none)" : "strict", list.w[0].text);
        }
    }
}

// Blanks inside a value are fine, as in C:\MY FD; only the ends count. A value that is a single
// blank has one at both ends. Tabs count as blanks and are shown as question marks in the
// sentence.
TEST(CheckWarningsOfEntries, BlanksAroundEnvironmentValues) {
    // (variable, value, the warning's line; "" for none)
    const struct {
        const char* name;
        const char* value;
        const char* line;
    } cases[] = {
        {"FD", "C:\\FD", ""},
        {"FD", nullptr, ""},
        {"FD", "", ""},
        {"FD", "C:\\MY FD", ""},
        {"FD", "C:\\FD ", "FD=\"C:\\FD \" has a blank at its end: a blank in a set line is part of the value"},
        {"TASK", " 1", "TASK=\" 1\" has a blank at its start: a blank in a set line is part of the value"},
        {"VIDEO", "\tDOS\t",
         "VIDEO=\"?DOS?\" has a blank at its start and its end: a blank in a set line is part of the value"},
        {"VIDEO", " ", "VIDEO=\" \" has a blank at its start and its end: a blank in a set line is part of the value"},
    };
    for (const auto& c : cases) {
        CheckWarnings list{};
        warn_blanks(&list, c.name, c.value);
        std::string line;
        if (list.count == 1) {
            char text[512];
            warning_text(&list.w[0], text, sizeof text);
            line = text;
        }
        // Catches what the comparison below would miss: with two warnings line stays empty, which
        // would pass for a case that expects none.
        EXPECT_LE(list.count, 1);
        EXPECT_EQ(line, c.line) << c.name << "=" << (c.value ? c.value : "(unset)");
    }
}

// The wrapped number is the value modulo 65536, brought into the signed 16-bit range: 70000 -
// 65536 = 4464, and -32769 + 65536 = 32767. The 21-digit value ending in 7 is too large for 64
// bits, and since 10 to the 20th is a multiple of 65536, it comes out as 7. The value with twenty
// leading zeros is as long but is plainly 1, so the number of digits can't decide. Leading blanks
// and trailing letters don't hide an overflow.
TEST(CheckWarningsOfEntries, TaskNumbersBeyondSixteenBits) {
    // (value, the task number the program uses, warned)
    const struct {
        const char* value;
        int task;
        bool warned;
    } cases[] = {
        {nullptr, 0, false},
        {"1", 1, false},
        {"32767", 32767, false},
        {"-32768", -32768, false},
        {" 12a", 12, false},
        {"abc", 0, false},
        {"65537", 1, true},
        {"32768", -32768, true},
        {"-32769", 32767, true},
        {"+65536", 0, true},
        {" 70000x", 4464, true},
        {"100000000000000000007", 7, true},
        {"000000000000000000001", 1, false},
    };
    for (const auto& c : cases) {
        CheckWarnings list{};
        warn_task(&list, c.value, c.task);
        const char* value = c.value ? c.value : "(unset)";
        // Fatal, so that the checks below look at a warning that was really added.
        ASSERT_EQ(c.warned ? 1 : 0, list.count) << value;
        if (!c.warned) continue;
        EXPECT_EQ(CW_TASK_WRAPPED, list.w[0].code) << value;
        EXPECT_EQ(c.task, list.w[0].number) << value;
        EXPECT_STREQ(c.value, list.w[0].text);
    }
}

// 24:00 is the one time accepted in hour 24; 24:01 is already refused. The offset record holds 25
// and 99, which would be no time of day in an exit event, and must pass without a warning.
TEST(CheckWarningsOfEntries, EventRecords) {
    const struct {
        const char* why;
        EventRecord r;
        std::vector<uint8_t> codes;
    } cases[] = {
        {"an ordinary event", event_exit(EVENT_EVERY_DAY, ' ', 14, 30, 40), {}},
        {"24:00", event_exit(EVENT_MON, ' ', 24, 0, 40), {}},
        {"no day bit", event_exit(0, ' ', 14, 30, 40), {CW_EVENT_NO_DAY}},
        {"25:00", event_exit(EVENT_EVERY_DAY, ' ', 25, 0, 40), {CW_EVENT_NO_TIME}},
        {"24:01", event_exit(EVENT_EVERY_DAY, ' ', 24, 1, 40), {CW_EVENT_NO_TIME}},
        {"12:60", event_exit(EVENT_EVERY_DAY, ' ', 12, 60, 40), {CW_EVENT_NO_TIME}},
        {"errorlevel 2", event_exit(EVENT_EVERY_DAY, ' ', 14, 30, 2), {CW_EVENT_ERRORLEVEL_RESERVED}},
        {"errorlevel 10", event_exit(EVENT_SUN, '+', 1, 0, 10), {CW_EVENT_ERRORLEVEL_RESERVED}},
        {"an offset record", event_offset(25, 99), {}},
    };
    for (const auto& c : cases) {
        uint8_t bytes[22];
        // warn_record reads a record as bytes, so each case is encoded first and the field
        // positions are exercised along with the rules.
        event_record_bytes(c.r, bytes);
        CheckWarnings list{};
        warn_record(&list, 5, bytes);
        EXPECT_EQ(c.codes, codes_of(list)) << c.why;
    }
}

TEST(CheckWarningsOfEntries, EveryWarningHasItsLineAndShowsNamesPlain) {
    const struct {
        uint8_t code;
        // Its meaning depends on the code: a key word, an errorlevel, the line of the other entry,
        // a task number, a time as hour * 100 + minute (2501 is 25:01), or an age in seconds (7500
        // is 2 h 5 min, and -1 an age that isn't known).
        int64_t number;
        const char* expected;
    } cases[] = {
        {CW_KEY_NO_ERRORLEVEL, 0, "line 2: key F?1 has errorlevel 0: it can never fire"},
        {CW_KEY_BUILT_IN, 0x2500, "line 2: key F?1 is bound to 2500h, which Alt-K takes first: it never fires"},
        {CW_KEY_BUILT_IN, 0x2C00, "line 2: key F?1 is bound to 2c00h, which Alt-Z takes first: it never fires"},
        {CW_ERRORLEVEL_LOW_BITS, 300, "line 2: errorlevel 300: a script sees its low 8 bits, 44"},
        {CW_ERRORLEVEL_RESERVED, 2,
         "line 2: errorlevel 2 is one the program itself ends with (a file that can't be opened, held or validated)"},
        {CW_ERRORLEVEL_RESERVED, 266,
         "line 2: errorlevel 266 reaches a script as 10, one the program itself ends with "
         "(Alt-Q)"},
        {CW_KEY_ENHANCED_ONLY, 0x8500,
         "line 2: key F?1 is bound to 8500h, which only the enhanced keyboard gives, and SETUP.FD doesn't select "
         "it (the option enhanced_keyboard): it never fires"},
        {CW_KEY_DUPLICATE, 1,
         "line 2: key F?1 is bound to the same key word as line 1, which fires first: it never fires"},
        {CW_SEMAPHORE_LEVEL_ZERO, 0,
         "line 2: semaphore F?1 has no /errorlevel, and the extension of its files holds no digits: the script "
         "sees errorlevel 0"},
        {CW_FDXIT_DIR_MISSING, 0, "semaphore dir F?1 doesn't exist: FD exit semaphores are not watched"},
        {CW_VIDEO_UNKNOWN, 0, "VIDEO=F?1 is not a console channel (ANSI, BIOS, DOS, INT29): BIOS is used"},
        {CW_EVENT_NO_TIME, 2501, "record 2: 25:01 is not a time of day (00:00 to 24:00)"},
        {CW_EVENT_ERRORLEVEL_RESERVED, 1,
         "record 2: errorlevel 1 is one the program itself ends with (a settings line "
         "rejected)"},
        {CW_TAKE_DELETE_ONLY, 0,
         "semaphore dir F?1 refuses renames: found semaphores are deleted as found, and one taker per semaphore is "
         "not guaranteed there"},
        {CW_TAKE_NEITHER, 0,
         "semaphore dir F?1 may not be written by this user: semaphores found there can't be taken"},
        {CW_LEFTOVER_ELSEWHERE, 7500,
         "F?1, taken on another machine 2 h 5 min ago and not deleted: only that machine gives it back"},
        {CW_LEFTOVER_ELSEWHERE, -1,
         "F?1, taken on another machine some time ago and not deleted: only that machine gives it back"},
        {CW_LEFTOVER_NO_NAME, 0, "F?1, a take's leftover that names no file: nothing gives it back"},
        {CW_EVENT_NOT_WRITABLE, 0,
         "the event file F?1 may not be written by this user: an event that falls due can't be marked, and the "
         "program ends with exit code 2 (Access denied) instead of its errorlevel"},
        {CW_EVENT_NFS_UNNAMED, 0,
         "the event file is on NFS and this machine's NFSv4 client identity is an unnamed host's (host name \"F?1\"): "
         "machines that share one lose each other's locks and tasks end with exit code 2; give each its own host "
         "name, nfs.nfs4_unique_id= or /sys/fs/nfs/net/nfs_client/identifier"},
        {CW_EVENT_LEASE_LOCKS, 0,
         "the event file is on a cifs mount that may keep its locks to itself under a lease (cache=F?1, no nolease): a "
         "task on the server's own disk can run the same event; mount with nolease or cache=none, and set oplocks = "
         "no and smb2 leases = no in Samba"},
        {CW_TASK_WRAPPED, 1,
         "TASK=F?1 is beyond -32768 to 32767: it is read modulo 65536, as task 1 (EVENT1.FD, "
         "FDXIT1.*)"},
    };
    for (const auto& c : cases) {
        CheckWarnings list{};
        // The name holds an escape character, which has to come out as a question mark so that a
        // name can't send control codes to the console. The literal is in two parts because \x
        // takes as many hexadecimal digits as follow, and would swallow the 1.
        warn(&list, c.code, 2, c.number,
             "F\x1b"
             "1");
        char text[512];
        warning_text(&list.w[0], text, sizeof text);
        EXPECT_STREQ(c.expected, text);
    }
    // No code falls through to the bare number.
    for (uint8_t code = CW_NO_DIGITS; code <= CW_EVENT_ERRORLEVEL_RESERVED; ++code) {
        CheckWarnings list{};
        // A settings row is passed along because the warnings made from parser notes name the
        // switch they are about, as in /waittime=5s.
        warn(&list, code, 1, 0, "X", &settings_table[0]);
        char text[512];
        warning_text(&list.w[0], text, sizeof text);
        EXPECT_EQ(nullptr, strstr(text, "warning ")) << int(code);
        EXPECT_NE(nullptr, strchr(text, ':')) << int(code);
    }
}

// A full table keeps the earliest warnings and only counts the later ones. count stops at the
// table's size, so loops such as the one in codes_of stay within the array.
TEST(CheckWarningsOfEntries, AFullTableCountsTheRest) {
    CheckWarnings list{};
    for (int i = 0; i < CHECK_WARNINGS_MAX + 3; ++i) warn(&list, CW_DOES_NOTHING, i + 1, 0, "");
    EXPECT_EQ(CHECK_WARNINGS_MAX, list.count);
    EXPECT_EQ(3, list.dropped);
    // The places were numbered from 1, so the last slot must still hold CHECK_WARNINGS_MAX; a
    // larger number would mean that one of the three extra warnings had overwritten it.
    EXPECT_EQ(CHECK_WARNINGS_MAX, list.w[CHECK_WARNINGS_MAX - 1].where);
}

}  // namespace
