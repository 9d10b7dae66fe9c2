// tarvik --check: the pieces that decide (the warnings, the places looked
// in, the schedule of the coming days) and the reasons it reports, each
// against what the waiting program itself does.
#include "check/check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "check/check_warnings.h"
#include "console/exit_codes.h"
#include "events/events.h"
#include "events/next_choice.h"
#include "fakes/fake_host.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "fixtures/event_writer.h"
#include "fixtures/setup_writer.h"
#include "main/startup.h"
#include "main/version.h"
#include "platform/dos_file.h"
#include "semaphores/sem_watch.h"
#include "settings/key_entry.h"
#include "settings/settings.h"
#include "settings/switches.h"
#include "support/local_time.h"
#include "support/module_state.h"
#include "support/scratch_dir.h"

namespace {

// The three dates stand for a record's mark: the fixture clock reads 19 June 2025, so THU_19 is
// today, FRI_20 is tomorrow and MAR_01 lies months ahead. Moving the date in SetUp means moving
// these with it.
const uint16_t THU_19 = event_packed_date(2025, 6, 19);
const uint16_t FRI_20 = event_packed_date(2025, 6, 20);
const uint16_t MAR_01 = event_packed_date(2026, 3, 1);

// A file that can't be opened gives an empty string, the same as an empty file. Tests that compare
// bytes before and after a run therefore write the file first. Binary mode keeps line ends and
// record bytes as they are on disk.
std::string read_bytes(const std::string& path) {
    std::string bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        fclose(f);
    }
    return bytes;
}

// The codes come out in the order they were recorded, so an expected vector checks the order of
// the warnings as well as their kinds. Warnings that were counted in `dropped` don't show up here.
std::vector<uint8_t> codes_of(const CheckWarnings& list) {
    std::vector<uint8_t> codes;
    for (int i = 0; i < list.count; ++i) codes.push_back(list.w[i].code);
    return codes;
}

// --- What the parser notes of a value ---------------------------------------

struct Noted {
    // Points at the name in the settings table's row, not at the parsed argument, so it stays good
    // after the argument strings of parse_notes are gone.
    const char* row;
    uint8_t kind;
    int64_t stored;
};

// Splits the line at single blanks and runs the settings parser over the pieces, then copies out
// what the parser noted. Two blanks in a row would make an empty argument, while one blank at the
// end adds nothing, because `start` then equals the size and the loop stops.
std::vector<Noted> parse_notes(const std::string& line) {
    std::vector<std::string> args;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        args.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    // The pointers are taken in a second pass, once `args` has stopped growing. Taken while it
    // grew, they could point into strings that a reallocation had moved, and short strings carry
    // their characters inside the object.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    int16_t position = 0;
    // A return of 0 is expected even for values such as /e=abc: a malformed value is noted and a
    // stored value still results, rather than the line being refused.
    EXPECT_EQ(0, getpar(settings_table, argv.data(), &position, static_cast<int16_t>(argv.size()))) << line;
    std::vector<Noted> notes;
    // getpar_notes and getpar_note_count are globals that the next getpar call starts over, so the
    // notes are copied before returning.
    for (int i = 0; i < getpar_note_count; ++i)
        notes.push_back(Noted{getpar_notes[i].row->name, getpar_notes[i].kind, getpar_notes[i].stored});
    return notes;
}

// `stored` is the value the setting ends up with. An errorlevel of 65556 keeps 65556 - 65536 = 20,
// and 40000 turns into -25536; the scan code 12345h keeps 2345h. The wait time stops at 2147483647
// instead of wrapping. For a cut key name the number is the length kept: 17 letters become 15, and
// a name of exactly 15 gives no note.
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
        // A mismatch has to end the test here, because the loop below indexes the expected notes
        // by the count of the notes found.
        ASSERT_EQ(c.notes.size(), got.size()) << c.line;
        for (size_t i = 0; i < got.size(); ++i) {
            // Both sides are char pointers, so the text is compared; a plain EXPECT_EQ would
            // compare addresses.
            EXPECT_STREQ(c.notes[i].row, got[i].row) << c.line;
            EXPECT_EQ(c.notes[i].kind, got[i].kind) << c.line;
            EXPECT_EQ(c.notes[i].stored, got[i].stored) << c.line;
        }
    }
}

// The first line leaves one note behind. If getpar didn't set its count back at the start of a
// call, the second, well-formed line would still report it.
TEST(CheckNotes, EachCallStartsAfresh) {
    EXPECT_EQ(1u, parse_notes("/e=abc").size());
    EXPECT_EQ(0u, parse_notes("/e=1").size());
}

// warn_notes reads the parser's globals after parse_notes has returned and its argument strings
// are destroyed. The message still shows the text 5s, so a note must keep its own copy of the
// value and not a pointer into the argument.
TEST(CheckNotes, BecomeWarningsOfTheirEntry) {
    parse_notes("/e=abc /waittime=5s /scancode=zz /key=ABCDEFGHIJKLMNOPQ /e=99999");
    CheckWarnings list{};
    warn_notes(&list, 4, getpar_notes, getpar_note_count);
    // One warning for each note, in the order of the switches on the line. /e appears twice and
    // yields two notes, so a later value doesn't remove the note of an earlier one.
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
    // Zeroes the fields that aren't parameters, among them `line` and `next`, so the entry stands
    // alone until a test links it into a list. The snprintf calls below cut a text that is longer
    // than its field.
    ExitEntry e{};
    snprintf(e.key, sizeof e.key, "%s", key);
    e.scancode = scancode;
    e.errorlevel = errorlevel;
    snprintf(e.semaphore, sizeof e.semaphore, "%s", semaphore);
    snprintf(e.description, sizeof e.description, "%s", description);
    return e;
}

// Expected codes are complete lists, so a missing and a surplus warning both fail. Errorlevel 258
// earns two, since it doesn't fit in 8 bits and its low bits, 258 - 256 = 2, are a reserved code.
// A key the program takes itself earns just CW_KEY_BUILT_IN: Alt-Z with errorlevel 2 isn't also
// called reserved. A semaphore without an errorlevel passes if its extension can hold digits, as
// RESULT.*, RESULT.7 and RESULT.1? can.
TEST(CheckWarningsOfEntries, WhatCanNeverWorkAsMeant) {
    const struct {
        const char* why;
        ExitEntry e;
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
        warn_entry(&list, 3, &c.e);
        EXPECT_EQ(c.codes, codes_of(list)) << c.why;
    }
}

// Keys judged against each other and the keyboard SETUP.FD selects.
TEST(CheckWarningsOfEntries, KeysThatAnotherEntryOrTheKeyboardKeepsFromFiring) {
    // A duplicate is charged to the later entry, and only if the earlier one is able to fire: with
    // errorlevel 0 on the first F1 entry, the second one is the first that works and gets no
    // warning. Two entries on 2500h get none here either, since Alt-K takes that word before both.
    const struct {
        const char* why;
        std::vector<ExitEntry> entries;
        bool enhanced;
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
        // The case is const, so the entries are linked in a copy. The copy isn't resized after
        // this point, which keeps the `next` pointers into its elements valid.
        std::vector<ExitEntry> list = c.entries;
        for (size_t i = 0; i < list.size(); ++i) {
            // Lines count from 1, so the expected {CW_KEY_DUPLICATE, 2} means the second entry of
            // the case. The last entry gets a null `next`, which ends the list.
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

// A null value stands for a variable that isn't set and gives no warning, while an empty one is
// set and matches no channel. Letter case doesn't matter, but the rest must match exactly: "DOS"
// with a blank behind it is unknown.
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

// Blanks inside a value, as in C:\MY FD, are accepted; just the two ends are judged, and a tab
// counts as a blank there. A value of one single blank is at the start and at the end at once, so
// its message names both. Tabs are printed as question marks.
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
        // With no warning `line` stays empty, which is what the "" in the table expects. With more
        // than one it stays empty too, and the check on the count below reports that case.
        if (list.count == 1) {
            char text[512];
            warning_text(&list.w[0], text, sizeof text);
            line = text;
        }
        EXPECT_LE(list.count, 1);
        EXPECT_EQ(line, c.line) << c.name << "=" << (c.value ? c.value : "(unset)");
    }
}

// 24:00 is the last time accepted, so 24:01 is already wrong, as is minute 60. An offset record
// isn't judged as a time of day: 25 hours and 99 minutes pass without a warning.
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
        // warn_record takes a record as raw bytes, so the fixture's structure is first laid out in
        // that form.
        event_record_bytes(c.r, bytes);
        CheckWarnings list{};
        warn_record(&list, 5, bytes);
        EXPECT_EQ(c.codes, codes_of(list)) << c.why;
    }
}

// What `number` means depends on the code. It is the key word for a built-in key, the line of the
// earlier entry for a duplicate, and hours times 100 plus minutes for a bad time, so 2501 reads
// 25:01. For an errorlevel the message works out the low 8 bits itself: 300 - 256 = 44, and 266 -
// 256 = 10, which is then explained as Alt-Q. The control character in the name must come out as a
// question mark.
TEST(CheckWarningsOfEntries, EveryWarningHasItsLineAndShowsNamesPlain) {
    const struct {
        uint8_t code;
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
    };
    for (const auto& c : cases) {
        CheckWarnings list{};
        // The name is written as two literals because a hex escape takes in as many hex digits as
        // follow it. Joined as one literal, the 1 would become part of the escape instead of the
        // last character of the name.
        warn(&list, c.code, 2, c.number,
             "F\x1b"
             "1");
        char text[512];
        warning_text(&list.w[0], text, sizeof text);
        EXPECT_STREQ(c.expected, text);
    }
    // No code falls through to the bare number.
    for (uint8_t code = CW_NO_DIGITS; code <= CW_EVENT_ERRORLEVEL_RESERVED; ++code) {
        // The loop counts on the codes being consecutive from CW_NO_DIGITS to
        // CW_EVENT_ERRORLEVEL_RESERVED. A code added behind the last one is covered only if the
        // end of the loop moves with it.
        CheckWarnings list{};
        // A settings row is passed along because messages born from parser notes print the name of
        // the switch; the other codes get it as well, so that one call serves the whole range.
        warn(&list, code, 1, 0, "X", &settings_table[0]);
        char text[512];
        warning_text(&list.w[0], text, sizeof text);
        EXPECT_EQ(nullptr, strstr(text, "warning ")) << int(code);
        EXPECT_NE(nullptr, strchr(text, ':')) << int(code);
    }
}

// A full table keeps the earliest warnings. The calls pass i + 1 as the line, so the last slot
// must still hold line CHECK_WARNINGS_MAX, and the three calls after it show up in `dropped`
// without overwriting anything.
TEST(CheckWarningsOfEntries, AFullTableCountsTheRest) {
    CheckWarnings list{};
    for (int i = 0; i < CHECK_WARNINGS_MAX + 3; ++i) warn(&list, CW_DOES_NOTHING, i + 1, 0, "");
    EXPECT_EQ(CHECK_WARNINGS_MAX, list.count);
    EXPECT_EQ(3, list.dropped);
    EXPECT_EQ(CHECK_WARNINGS_MAX, list.w[CHECK_WARNINGS_MAX - 1].where);
}

// --- A scratch FD system ----------------------------------------------------

class CheckWorld : public ::testing::Test {
  protected:
    // Builds a small DOS world in a scratch directory: drive C: is mapped to the root, so C:\FD is
    // the host's root/fd, and work is the current directory. A failed ASSERT in here keeps
    // googletest from running the test body.
    void SetUp() override {
        fake::reset();
        ASSERT_TRUE(root.ok());
        ASSERT_TRUE(root.mkdir("fd") && root.mkdir("work") && root.mkdir("bin"));
        drive_c.set(root.path());
        fd.set("C:\\FD");
        task.set("1");
        video.set("DOS");
        task_number_reset();
        ASSERT_TRUE(cwd.change(root / "work"));
        // system_dir, semaphore_dir and event_file, like the settings and the pending exit, are
        // globals of the process. Without these resets a test would start with the paths and
        // entries of the test before it.
        system_dir[0] = semaphore_dir[0] = '\0';
        settings_clear();
        sem_reset();
        pending_exit_reset();
        event_file[0] = '\0';
        program = root / "bin/tarvik";
        ASSERT_TRUE(root.write("bin/tarvik", "program"));
        // The host is given a pointer into `program`, so that string must not change for the rest
        // of the test. write_settings puts tarvik.CFG next to it in bin.
        fake::host.program_path = program.c_str();
        // A Thursday, five seconds before 14:30. Events in the tests below are placed around this
        // moment: 14:00 has passed and is due, 16:00 is still to come.
        fake::host.now = at(2025, 6, 19, 14, 29, 55);
    }
    void TearDown() override {
        settings_clear();
        task_number_reset();
    }

    void write_setup(const char* where = "fd/SETUP.FD") {
        ASSERT_EQ(0, setup_file_write((root / where).c_str(), setup_fields("C:\\FD\\")));
    }
    // An empty vector is allowed and writes an event file without records, which is enough for
    // tests that only ask which file gets opened.
    void write_events(const char* name, const std::vector<EventRecord>& records) {
        ASSERT_EQ(0, event_file_write((root / (std::string("fd/") + name)).c_str(), records.data(), records.size()));
    }
    void write_settings(const std::string& text) { ASSERT_TRUE(root.write("bin/tarvik.CFG", text)); }

    // Declared first and so destroyed last: the working directory and the environment variables
    // that point into this tree are given up before the tree itself.
    scratch::Dir root;
    scratch::Env drive_c{"TARVIK_DRIVE_C"};
    scratch::Env fd{"FD"};
    scratch::Env task{"TASK"};
    scratch::Env video{"VIDEO"};
    scratch::Env clock_switch{"TARVIK_CLOCK"};
    scratch::Cwd cwd;
    std::string program;
};

// --- Where SETUP.FD is looked for ---------------------------------------------

struct Place {
    // One place the search is expected to try, in the order of trying. The path is in DOS form,
    // and `error` is the DOS error of the open: 0 for opened, 2 for file not found.
    std::string path;
    bool through_fd;
    int error;
};

class CheckPlaces : public CheckWorld {};

// The directory in FD comes first and the bare name in the current directory second. An FD that is
// unset, empty or too long gives no first place at all, so the list has one entry; an FD that is
// usable but lacks the file leaves an entry with error 2 in front of the fallback.
TEST_F(CheckPlaces, TheSearchOfTheSystemFile) {
    // 3 + 75 = 78 characters, before \SETUP.FD adds nine more.
    const std::string long_fd = "C:\\" + std::string(75, 'D');
    const struct {
        const char* why;
        const char* fd;  // null: not set
        bool in_fd, in_work;
        int use;
        std::vector<Place> places;
        int failure;
    } cases[] = {
        {"FD set, found there", "C:\\FD", true, true, FD_SETUP_FD_USED, {{"C:\\FD\\SETUP.FD", true, 0}}, FD_SETUP_READ},
        {"FD upper-cased, its separator kept",
         "c:/fd/",
         true,
         false,
         FD_SETUP_FD_USED,
         {{"C:/FD/SETUP.FD", true, 0}},
         FD_SETUP_READ},
        {"FD set, no file there",
         "C:\\FD",
         false,
         true,
         FD_SETUP_FD_USED,
         {{"C:\\FD\\SETUP.FD", true, 2}, {"SETUP.FD", false, 0}},
         FD_SETUP_READ},
        {"FD on a drive without its variable",
         "Q:\\FD",
         true,
         true,
         FD_SETUP_FD_USED,
         {{"Q:\\FD\\SETUP.FD", true, 2}, {"SETUP.FD", false, 0}},
         FD_SETUP_READ},
        {"FD not set", nullptr, true, true, FD_SETUP_FD_UNSET, {{"SETUP.FD", false, 0}}, FD_SETUP_READ},
        {"FD empty", "", true, true, FD_SETUP_FD_EMPTY, {{"SETUP.FD", false, 0}}, FD_SETUP_READ},
        {"FD too long", long_fd.c_str(), true, true, FD_SETUP_FD_TOO_LONG, {{"SETUP.FD", false, 0}}, FD_SETUP_READ},
        {"nowhere",
         "C:\\FD",
         false,
         false,
         FD_SETUP_FD_USED,
         {{"C:\\FD\\SETUP.FD", true, 2}, {"SETUP.FD", false, 2}},
         FD_SETUP_NOT_OPENED},
    };
    for (const auto& c : cases) {
        // Both files go first, so that a file written for one case can't be found by the next.
        // Removing one that isn't there just fails, and the result is ignored.
        remove((root / "fd/SETUP.FD").c_str());
        remove((root / "work/SETUP.FD").c_str());
        if (c.in_fd) write_setup("fd/SETUP.FD");
        if (c.in_work) write_setup("work/SETUP.FD");
        // Null unsets the variable, while "" sets it to nothing. The search reports these as two
        // different uses of FD although it looks in the same place for both.
        if (c.fd)
            fd.set(c.fd);
        else
            fd.unset();
        FdSetupSearch search;
        FdSetup* setup = fd_setup_find(&search);
        EXPECT_EQ(c.failure == FD_SETUP_READ, setup != nullptr) << c.why;
        // In the "nowhere" case `setup` is null at this point, so fd_ctl_free has to accept null.
        // `search` is still read after the free and mustn't depend on the freed structure.
        fd_ctl_free(setup);
        EXPECT_EQ(c.use, search.fd_use) << c.why;
        EXPECT_EQ(c.failure, search.failure) << c.why;
        ASSERT_EQ(static_cast<int>(c.places.size()), search.places) << c.why;
        for (int i = 0; i < search.places; ++i) {
            EXPECT_EQ(c.places[i].path, search.place[i].path) << c.why;
            EXPECT_EQ(c.places[i].through_fd, search.place[i].through_fd) << c.why;
            EXPECT_EQ(c.places[i].error, search.place[i].error) << c.why;
        }
    }
    EXPECT_EQ("", fake::host.all_bytes) << "the search writes nothing";
}

// A missing file sends the search on to the next place, but a file that exists and can't be used
// ends it, even though a good copy waits in work. Held by another handle, it gives DOS error 5,
// access denied, and just one place is recorded.
TEST_F(CheckPlaces, AHeldOrBrokenSystemFileEndsTheSearchWhereItIs) {
    write_setup("fd/SETUP.FD");
    write_setup("work/SETUP.FD");
    const int holder = dos_open((root / "fd/SETUP.FD").c_str(), DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL);
    ASSERT_GE(holder, 0);
    FdSetupSearch search;
    EXPECT_EQ(nullptr, fd_setup_find(&search));
    // Released before the checks that can end the test, and before the same file is written again
    // below.
    dos_close(holder);
    ASSERT_EQ(1, search.places);
    EXPECT_EQ(5, search.place[0].error);
    EXPECT_EQ(FD_SETUP_NOT_OPENED, search.failure);

    SetupFields broken = setup_fields("C:\\FD\\");
    // Changing the revision alone leaves a file that opens normally. The place therefore shows
    // error 0 while the search as a whole fails as FD_SETUP_INVALID, with the reason in words.
    broken.revision = 0x0101;
    ASSERT_EQ(0, setup_file_write((root / "fd/SETUP.FD").c_str(), broken));
    EXPECT_EQ(nullptr, fd_setup_find(&search));
    EXPECT_EQ(FD_SETUP_INVALID, search.failure);
    EXPECT_STREQ("System file revision level mismatch", search.reason);
    EXPECT_EQ(0, search.place[0].error);
}

TEST_F(CheckPlaces, TheEventFileOfTheTaskElseTheFallback) {
    // No SETUP.FD is read in this test, so the directory that event_file_open looks in is set by
    // hand. It is a host path, which is why `own` and `fallback` are compared with event_file as
    // host paths too.
    snprintf(system_dir, sizeof system_dir, "%s/", (root / "fd").c_str());
    const std::string own = root / "fd/EVENT1.FD", fallback = root / "fd/EVENT.FD";
    const struct {
        const char* why;
        bool own, fallback, held;
        int tried;
        std::vector<int> errors;
        int failure;
    } cases[] = {
        {"the task's own", true, true, false, 1, {0}, EVENT_FILE_OPENED},
        {"the fallback", false, true, false, 2, {2, 0}, EVENT_FILE_OPENED},
        {"neither", false, false, false, 2, {2, 2}, EVENT_FILE_NOT_OPENED},
        {"the task's own, held: no fallback", true, true, true, 1, {5}, EVENT_FILE_NOT_OPENED},
    };
    for (const auto& c : cases) {
        remove(own.c_str());
        remove(fallback.c_str());
        if (c.own) write_events("EVENT1.FD", {});
        if (c.fallback) write_events("EVENT.FD", {});
        // The holder is taken after the file has been written, since deny-all sharing would stand
        // in the way of writing it. A value of -1 marks the cases without a holder.
        const int holder = c.held ? dos_open(own.c_str(), DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL) : -1;
        EventFileSearch search;
        const int h = event_file_open(&search);
        if (holder >= 0) dos_close(holder);
        if (h >= 0) dos_close(h);
        EXPECT_EQ(c.failure == EVENT_FILE_OPENED, h >= 0) << c.why;
        EXPECT_EQ(c.failure, search.failure) << c.why;
        ASSERT_EQ(c.tried, search.tried) << c.why;
        for (int i = 0; i < c.tried; ++i) EXPECT_EQ(c.errors[i], search.error[i]) << c.why << " " << i;
        // event_file names the last path tried, opened or not: with neither file present it ends
        // up as the fallback, and with the task's own file held it stays on that one.
        EXPECT_EQ(c.tried == 1 ? own : fallback, event_file) << c.why;
    }
}

// --- The coming days, against the waiting program itself ---------------------

class CheckCalendar : public CheckWorld {
  protected:
    // The occurrences from `now` to `until` as the check simulates them,
    // then the same days run by the waiting program: each start-up's choice,
    // and the firing that marks the file, exit after exit.
    void compare(const char* why, const std::vector<EventRecord>& records, uint32_t now, uint32_t until) {
        snprintf(system_dir, sizeof system_dir, "%s/", (root / "fd").c_str());
        write_events("EVENT1.FD", records);
        // The simulation has to run before the waiting program, which marks records in this same
        // file as they fire. This copy proves that the simulation left no mark, so both sides
        // start from identical bytes.
        const std::string before = read_bytes(root / "fd/EVENT1.FD");

        EventFileSearch search;
        const int h = event_file_open(&search);
        ASSERT_GE(h, 0) << why;
        ScheduledRun runs[SCHEDULE_MAX];
        // Starts as true so that event_schedule has to clear it; an untouched flag would fail the
        // check below.
        bool more = true;
        const int n = event_schedule(h, now, until, runs, SCHEDULE_MAX, &more);
        dos_close(h);
        EXPECT_FALSE(more) << why;
        EXPECT_EQ(before, read_bytes(root / "fd/EVENT1.FD")) << why << ": the simulation wrote to the file";

        fake::host.now = now;
        for (int i = 0;; ++i) {
            load_events();
            // An event whose time has passed fires at the moment of start-up. Due at 09:00 with
            // the clock at 10:00, it fires at 10:00, while `due` stays 09:00; the simulation must
            // report both times.
            const uint32_t fires = pending_exit.due > fake::host.now ? pending_exit.due : fake::host.now;
            // `until` itself lies outside the span, so an event that fires exactly then isn't
            // counted. At this point `i` is the number of exits made so far and has to equal the
            // simulation's count.
            if (pending_exit.event < 0 || fires >= until) {
                EXPECT_EQ(n, i) << why << ": the waiting program runs no more before the end";
                break;
            }
            // Guards the index into `runs` and also ends the loop: if a firing failed to mark its
            // record, the same event would be chosen again without end.
            ASSERT_LT(i, n) << why << ": the waiting program runs record " << pending_exit.event << " at " << fires
                            << " beyond the simulation";
            EXPECT_EQ(runs[i].due, pending_exit.due) << why << " #" << i;
            EXPECT_EQ(runs[i].fired, fires) << why << " #" << i;
            EXPECT_EQ(runs[i].event, pending_exit.event) << why << " #" << i;
            EXPECT_EQ(runs[i].errorlevel, pending_exit.errorlevel) << why << " #" << i;
            // The clock jumps to the firing, and fire_due then marks the file and ends with the
            // record's errorlevel. The next load_events reads the file with that mark, as a
            // program started again straight after the exit would.
            fake::host.now = fires;
            EXPECT_EQ(exit_code_of([fires] { fire_due(fires); }), runs[i].errorlevel) << why;
        }
    }
};

// No expected times are written down here. Each call just demands that the simulation and the
// waiting program agree, so a change to the rules of choice passes if both follow it and fails if
// one doesn't.
TEST_F(CheckCalendar, TheSimulationRunsWhatTheWaitingProgramRuns) {
    const uint32_t thu = at(2025, 6, 19, 10, 0);
    const uint32_t week = 7 * 86400;
    const uint8_t ALL = EVENT_EVERY_DAY;
    compare("daily", {event_exit(ALL, ' ', 14, 30, 40)}, thu, thu + week);
    compare("weekdays and an offset",
            {event_exit(ALL, ' ', 14, 30, 40), event_offset(1, 30),
             event_exit(EVENT_MON | EVENT_WED | EVENT_FRI, '-', 2, 0, 50), event_exit(EVENT_SUN, '+', 23, 30, 60)},
            thu, thu + week);
    // At 10:00 record 0 is an hour late and fires at once. Records 1 and 2 share 12:00, so both
    // sides must agree on which goes first and must still run the other one afterwards.
    compare("missed today, fires at once, then a tie of two records",
            {event_exit(ALL, ' ', 9, 0, 41), event_exit(ALL, ' ', 12, 0, 42), event_exit(ALL, ' ', 12, 0, 43)}, thu,
            thu + week);
    compare("24:00 every night", {event_exit(ALL, ' ', 24, 0, 44), event_exit(EVENT_THU, ' ', 0, 0, 45)}, thu,
            thu + week);
    // The last argument is the date already marked in the record. The three records differ in
    // nothing but that date and their errorlevels, so any difference between them comes from the
    // mark.
    compare("marked today, tomorrow and far ahead",
            {event_exit(ALL, ' ', 16, 0, 46, THU_19), event_exit(ALL, ' ', 16, 0, 47, FRI_20),
             event_exit(ALL, ' ', 16, 0, 48, MAR_01)},
            thu, thu + week);
    // Starts ten minutes before a Saturday midnight, so the date changes almost at once. The
    // offset of 23 hours added to 02:00 makes 25:00, which carries the event over midnight.
    compare("an offset past midnight, signs both ways",
            {event_offset(23, 0), event_exit(ALL, '+', 2, 0, 51), event_exit(ALL, '-', 0, 30, 52),
             event_exit(EVENT_SAT | EVENT_SUN, '+', 1, 0, 53)},
            at(2025, 6, 21, 23, 50), at(2025, 6, 21, 23, 50) + week);
    compare("no day, other kinds, nothing to run", {event_exit(0, ' ', 12, 0, 54), event_offset(1, 0)}, thu,
            thu + week);
}

TEST_F(CheckCalendar, ACapOnTheOccurrencesSaysThatMoreFollow) {
    snprintf(system_dir, sizeof system_dir, "%s/", (root / "fd").c_str());
    write_events("EVENT1.FD",
                 {event_exit(EVENT_EVERY_DAY, ' ', 14, 30, 40), event_exit(EVENT_EVERY_DAY, ' ', 8, 0, 41)});
    EventFileSearch search;
    const int h = event_file_open(&search);
    ASSERT_GE(h, 0);
    ScheduledRun runs[3];
    // Starts as false, the opposite of what is expected, so the flag must really be set when the
    // array of three is full and occurrences are left.
    bool more = false;
    const uint32_t now = at(2025, 6, 19, 10, 0);
    EXPECT_EQ(3, event_schedule(h, now, now + 7 * 86400, runs, 3, &more));
    EXPECT_TRUE(more);
    // 08:00 has passed: it fires at once, then 14:30, then 08:00 tomorrow.
    EXPECT_EQ(1, runs[0].event);
    // `due` keeps the scheduled 08:00 although the event fires at 10:00, as the next line checks.
    EXPECT_EQ(at(2025, 6, 19, 8, 0), runs[0].due);
    EXPECT_EQ(now, runs[0].fired);
    EXPECT_EQ(0, runs[1].event);
    EXPECT_EQ(at(2025, 6, 20, 8, 0), runs[2].due);
    // The end is excluded, so tomorrow's 08:00 drops out and two runs are left, with room for a
    // third and nothing more to follow. The handle has already been read once, so event_schedule
    // can't rely on the file position it finds.
    EXPECT_EQ(2, event_schedule(h, now, at(2025, 6, 20, 8, 0), runs, 3, &more));
    EXPECT_FALSE(more);
    dos_close(h);
}

// --- The whole check: its reasons are the waiting program's -------------------

class CheckRun : public CheckWorld {
  protected:
    // Runs the check; its exit code, its report in `report`.
    int check() {
        // Output and settings of an earlier run in the same test would otherwise mix with this
        // one. What the check loads is left in place afterwards, and one test polls the semaphores
        // with it.
        fake::host.stdout_bytes.clear();
        settings_clear();
        const int code = exit_code_of([this] { tarvik_check(program.c_str()); });
        report = fake::host.stdout_bytes;
        close_reservation();
        return code;
    }
    // The start-up's reservation holds handles to the program's file for the
    // rest of the process; a test gives them back, so that the tests after it
    // in the same process find the handle table as it was.
    void close_reservation() {
        // The handle numbers aren't known here, so the handles are recognised by the file they
        // refer to.
        for (int h = 0; h < 256; ++h)
            if (dos_same_file(h, program.c_str()) == 1) dos_close(h);
    }
    // Runs the waiting program until it ends; its exit code, and its first
    // line after the banner in `said` (without the line end).
    int run_waiting() {
        fake::host.stdout_bytes.clear();
        settings_clear();
        // The banner below expects Task 1, the number that SetUp puts in TASK.
        task_number_reset();
        const int code = exit_code_of([this] { tarvik_run(program.c_str()); });
        close_reservation();
        const std::string out = fake::host.stdout_bytes;
        const std::string banner = std::string("\r\r\nTarvik ") + TARVIK_VERSION + " - Task 1\r\r\n\r\r\n";
        EXPECT_EQ(0u, out.find(banner));
        // Takes the text between the banner and the next \r\r\n. If no such line end follows, find
        // gives npos and substr simply runs to the end of the output.
        said = out.substr(banner.size(), out.find("\r\r\n", banner.size()) - banner.size());
        return code;
    }
    // The value of the report's line with that label.
    std::string item(const std::string& label) const {
        // The label must stand at the start of a line, behind two blanks, and be followed by a
        // colon. This keeps item("used") from matching the words "0 is used" inside a warning.
        const std::string head = "  " + label + ":";
        const size_t at_line = report.find("\n" + head);
        if (at_line == std::string::npos) return "(none)";
        size_t from = at_line + 1 + head.size();
        while (from < report.size() && report[from] == ' ') ++from;
        // Returns the text up to the line end, with the padding blanks in front skipped. A missing
        // label gives "(none)" above, which shows up readably when a comparison fails.
        return report.substr(from, report.find('\n', from) - from);
    }

    std::string report;
    std::string said;
};

// A case lacks one file or has one bad settings line, and the rest of the set-up is good, so the
// failure has a single cause. Rejected lines end with 1, files that can't be opened with 2. As
// they all end during start-up, run_waiting needs no key to stop it.
TEST_F(CheckRun, EachFailureIsReportedWithTheWaitingProgramsReasonAndCode) {
    const std::string long_name(80, 'S');
    const struct {
        const char* why;
        bool settings, setup, events;
        std::string lines;
        int code;
    } cases[] = {
        {"no settings file", false, true, true, "", 2},
        {"a switch without its slash", true, true, true, "errorlevel=20 key=F1\r\n", 1},
        {"an unknown switch on the second line", true, true, true, "/e=20 /key=F1 /scan=3b00\r\n/bogus\r\n", 1},
        {"an ambiguous switch", true, true, true, "/s=1\r\n", 1},
        {"a semaphore name too long", true, true, true, "/sem=" + long_name + "\r\n", 1},
        {"an ifnotexist name too long", true, true, true, "/sem=A /ifn=C:\\" + long_name + "\\X\r\n", 1},
        {"an ifnotexist directory too long", true, true, true, "/sem=A /ifn=C:\\" + std::string(66, 'D') + "\\X\r\n",
         1},
        {"no system file", true, false, true, "", 2},
        {"no event file", true, true, false, "", 2},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left, since a case with `false` means the file must be
        // absent.
        remove((root / "bin/tarvik.CFG").c_str());
        remove((root / "fd/SETUP.FD").c_str());
        remove((root / "fd/EVENT1.FD").c_str());
        if (c.settings) write_settings(c.lines);
        if (c.setup) write_setup();
        if (c.events) write_events("EVENT1.FD", {event_exit(EVENT_EVERY_DAY, ' ', 16, 0, 40)});
        EXPECT_EQ(c.code, check()) << c.why << "\n" << report;
        EXPECT_EQ(c.code, run_waiting()) << c.why;
        // The text has to match to the letter: the check prints behind FAILED the same line that
        // the waiting program prints after its banner.
        EXPECT_EQ(said, item("FAILED")) << c.why << "\n" << report;
        EXPECT_NE(std::string::npos, report.find("the waiting program ends with exit code " + std::to_string(c.code)))
            << c.why;
        // The check ends its lines with a bare \n, unlike the waiting program, whose output is
        // split at \r\r\n above.
        EXPECT_EQ(std::string::npos, report.find('\r')) << c.why;
    }
}

// Found names whose full path doesn't fit are no file for the check as for
// the watch: neither predicts an exit the waiting program never takes.
TEST_F(CheckRun, NamesTooLongBehindTheSemaphoreDirectoryAreNoFile) {
    // C:\ and the directory's 116 characters with its separator: 119.
    const std::string deep(115, 'D');
    ASSERT_TRUE(root.mkdir(deep));
    const std::string dos_dir = "C:\\" + deep + "\\";
    ASSERT_EQ(0, setup_file_write((root / "fd/SETUP.FD").c_str(), setup_fields("C:\\FD\\", dos_dir.c_str())));
    write_settings("/sem=*.SEM /e=30\r\n");
    write_events("EVENT1.FD", {event_exit(EVENT_EVERY_DAY, ' ', 16, 0, 40)});
    ASSERT_TRUE(root.write(deep + "/fdxit1.55", "x"));     // 119 + 9 = 128
    ASSERT_TRUE(root.write(deep + "/ABCDEFGH.SEM", "x"));  // 119 + 12
    // Neither file makes the check fail. They are left out of its report, and the event at 16:00
    // becomes the first thing to happen.
    EXPECT_EQ(0, check()) << report;
    EXPECT_EQ(std::string::npos, report.find("FDXIT1.55")) << report;
    EXPECT_EQ(std::string::npos, report.find("ABCDEFGH.SEM")) << report;
    EXPECT_EQ("it waits for the next event, record 0 at Thu 2025-06-19 16:00", item("first pass")) << report;
    // The watch agrees: its first scan takes nothing and schedules nothing.
    sem_reset();
    pending_exit_reset();
    // No start-up runs before this poll: it works on the settings and directories that check()
    // left in the globals, so it must come after a check. The two resets above clear the state of
    // the watch and any exit already chosen.
    EXPECT_EQ(NO_EXIT, exit_code_of([] { sem_poll(at(2025, 6, 19, 14, 30, 0)); }));
    // The file is still there, so the scan hasn't taken it.
    EXPECT_EQ(0, access((root / (deep + "/fdxit1.55")).c_str(), F_OK));
    EXPECT_EQ(NOTHING_DUE, pending_exit.due);
    // One that fits is seen by both.
    ASSERT_TRUE(root.write(deep + "/FDXIT1.5", "x"));  // 127
    EXPECT_EQ(0, check()) << report;
    // The 5 is the number in the extension, and at 127 characters the full path just fits.
    EXPECT_EQ("the first scan takes FDXIT1.5: exit code 5", item("first pass")) << report;
}

// The set-ups in which no FD exit semaphore can ever be seen: the waiting
// program says so once and waits; the check warns and says so in its result.
TEST_F(CheckRun, ExitSemaphoresThatCanNeverBeSeenAreWarnedAndReportedOnce) {
    // Three different reasons for the same outcome: a directory that isn't there, a drive without
    // its variable, and a path that is too long. In the last one the directory has 3 + 116 + 1 =
    // 120 characters and FDXIT1.* adds 8, which makes 128, one more than the 127 allowed.
    const struct {
        std::string semaphore_dir;
        std::string warning;
        std::string report;
    } cases[] = {
        {"C:\\NOWHERE\\", "semaphore dir C:\\NOWHERE\\ (" + root.path() + "/NOWHERE/, not there) doesn't exist",
         "Unable to watch 'C:\\NOWHERE\\FDXIT1.*' : No such file or directory"},
        {"E:\\SEM\\", "semaphore dir E:\\SEM\\ (drive E: has no TARVIK_DRIVE_E)",
         "Unable to watch 'E:\\SEM\\FDXIT1.*' : drive E: has no TARVIK_DRIVE_E"},
        {"C:\\" + std::string(116, 'S') + "\\",
         "semaphore dir C:\\" + std::string(116, 'S') + "\\ is too long for FDXIT1.* behind it (127 characters)",
         "Unable to watch 'C:\\" + std::string(116, 'S') + "\\FDXIT1.*' : File name too long"},
    };
    write_settings("");
    write_events("EVENT1.FD", {event_exit(EVENT_EVERY_DAY, ' ', 16, 0, 40)});
    for (const auto& c : cases) {
        ASSERT_EQ(0,
                  setup_file_write((root / "fd/SETUP.FD").c_str(), setup_fields("C:\\FD\\", c.semaphore_dir.c_str())));
        // Exit semaphores that can't be watched are a warning, not a failure: the exit code stays
        // 0, and the start-up line tells of it.
        EXPECT_EQ(0, check()) << report;
        // The expected text includes the heading, so this must be the first warning in the list
        // and not merely one of them.
        EXPECT_NE(std::string::npos,
                  report.find("\nWarnings\n  " + c.warning + ": FD exit semaphores are not watched\n"))
            << c.semaphore_dir << "\n"
            << report;
        EXPECT_EQ("succeeds, FD exit semaphores are not watched (exit code 0)", item("start-up")) << report;
        // The waiting program: the report after the banner, then it waits.
        fake::host.keys = {KEY_ALT_Q};
        // The set-up doesn't fail at start-up, so the program goes on to wait, and the queued
        // Alt-Q is what ends it.
        EXPECT_EQ(EXIT_ALT_Q, run_waiting());
        EXPECT_EQ(c.report, said);
    }
}

// Leaves three things that a waiting program would act on: an event that is due, a semaphore file
// with /del and an exit semaphore. The check must name the event as the first to fire and still
// leave all three files unchanged.
TEST_F(CheckRun, AGoodSetUpSucceedsAndNothingIsWrittenOrDeleted) {
    write_setup();
    // Warnings name the file's line, as an editor counts it: the comment and
    // the blank line count too.
    write_settings("; semaphores, then keys\r\n\r\n/sem=DONE.FLG /e=30 /del\r\n/e=abc /key=F2 /scan=3c00\r\n");
    write_events("EVENT1.FD", {event_exit(EVENT_EVERY_DAY, ' ', 14, 0, 40)});  // due: it would fire at once
    ASSERT_TRUE(root.write("fd/DONE.FLG", "x"));
    ASSERT_TRUE(root.write("fd/FDXIT1.5", "x"));
    // Taken before the check, because firing the due event would mark its record in this file.
    const std::string events = read_bytes(root / "fd/EVENT1.FD");
    EXPECT_EQ(0, check()) << report;
    EXPECT_EQ(events, read_bytes(root / "fd/EVENT1.FD"));
    EXPECT_EQ("x", read_bytes(root / "fd/DONE.FLG"));
    EXPECT_EQ("x", read_bytes(root / "fd/FDXIT1.5"));
    EXPECT_EQ("succeeds (exit code 0)", item("start-up"));
    EXPECT_EQ("record 0 is due: it fires at once, exit code 40", item("first pass"));
    EXPECT_EQ("C:\\FD\\EVENT1.FD, the task's own event file", item("used"));
    EXPECT_NE(std::string::npos, report.find("  line 4: /errorlevel=abc has no digits: 0 is used\n")) << report;
    EXPECT_NE(std::string::npos, report.find("  line 4: key F2 has errorlevel 0: it can never fire\n")) << report;
    EXPECT_NE(std::string::npos, report.find("      matches now: FDXIT1.5: exit code 5\n")) << report;
    EXPECT_EQ(std::string::npos, report.find('\r'));
}

}  // namespace
