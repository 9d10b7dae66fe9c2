// Writes the seed corpora of the fuzz targets into DIR/<target>/, made with
// the fixture writers where the input is a file that FD writes:
//   fuzz_seeds DIR
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/event_writer.h"
#include "fixtures/setup_writer.h"

namespace {

// Set once by main before any seed function runs, since target_dir builds every path from it.
std::string root;
// A failed write is counted rather than ending the run, so the remaining seeds are still written;
// main turns a non-zero count into exit status 1.
int failures = 0;

// The result of mkdir is ignored, because put calls this for every file and the directory usually
// exists already. A directory that really can't be made shows up when a file in it fails to open.
std::string target_dir(const char* target) {
    const std::string dir = root + "/" + target;
    mkdir(dir.c_str(), 0755);
    return dir;
}

// Writes in binary mode, so NUL, CR LF and Ctrl-Z bytes arrive unchanged. Empty input succeeds, as
// fwrite then returns 0, which equals the size. The result of fclose counts too, because buffered
// bytes may only reach the disk there.
void put(const char* target, const char* name, const std::string& bytes) {
    const std::string path = target_dir(target) + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
        fprintf(stderr, "fuzz_seeds: can't write %s\n", path.c_str());
        ++failures;
    }
}

void events_seeds() {
    const std::string dir = target_dir("fuzz_events");
    // These dates are relative to fuzz_events' first clock, Monday 2025-06-16 10:00. There the
    // 14:30 event marked yesterday is still to come, while the 9:00 one marked today has already
    // run.
    const uint16_t yesterday = event_packed_date(2025, 6, 15);
    const uint16_t today = event_packed_date(2025, 6, 16);
    struct Seed {
        const char* name;
        std::vector<EventRecord> records;
    } seeds[] = {
        {"every_day", {event_exit(EVENT_EVERY_DAY, ' ', 14, 30, 40, yesterday, 1)}},
        {"fired_today", {event_offset(0, 0), event_exit(EVENT_EVERY_DAY, ' ', 9, 0, 20, today, 3)}},
        {"weekdays",
         {event_exit(EVENT_MON, ' ', 8, 0, 11), event_exit(EVENT_THU, ' ', 8, 0, 12, today),
          event_exit(EVENT_SUN, ' ', 23, 59, 13)}},
        {"offsets",
         {event_exit(EVENT_EVERY_DAY, '-', 2, 0, 30), event_offset(1, 30), event_exit(EVENT_EVERY_DAY, '-', 2, 0, 31),
          event_exit(EVENT_EVERY_DAY, '+', 23, 30, 32), event_exit(EVENT_EVERY_DAY, ' ', 24, 0, 33)}},
        {"no_day", {event_exit(0, ' ', 12, 0, 50), {'Z', 0, 0, 0, 0, 0, 0, 9}}},
        {"same_time", {event_exit(EVENT_EVERY_DAY, ' ', 6, 0, 60), event_exit(EVENT_EVERY_DAY, ' ', 6, 0, 61)}},
    };
    for (const Seed& s : seeds) {
        const std::string path = dir + "/" + s.name;
        if (event_file_write(path.c_str(), s.records.data(), s.records.size()) != 0) ++failures;
    }
    // One whole record followed by five bytes that start like another exit record but stop short
    // of a full one; fuzz_events rounds its record count down, so the tail is not counted.
    const EventRecord one[] = {event_exit(EVENT_FRI | EVENT_SAT, '+', 18, 45, 70)};
    const uint8_t tail[] = {'X', 0x80, ' ', 1, 2};
    const std::string path = dir + "/short_tail";
    if (event_file_write(path.c_str(), one, 1, 3, tail, sizeof tail) != 0) ++failures;
    put("fuzz_events", "empty", "");
}

void setup_seeds() {
    const std::string dir = target_dir("fuzz_setup");
    // Exactly SETUP_SYSTEM_DIR_MAX characters: 3 for the drive and root, MAX - 4 letters, and 1
    // closing backslash.
    const std::string long_dir = "C:\\" + std::string(SETUP_SYSTEM_DIR_MAX - 4, 'D') + "\\";
    struct Seed {
        const char* name;
        SetupFields fields;
    } seeds[] = {
        {"valid", setup_fields("C:\\FD\\")},
        {"semaphores_apart", setup_fields("C:\\FD\\", "C:\\FD\\SEM\\", FD_OPT_ENHANCED_KEYBOARD)},
        {"long_dirs", setup_fields(long_dir.c_str(), long_dir.c_str(), 0xFFFFFFF7u)},
        {"empty_dirs", setup_fields("", "")},
        {"bad_fingerprint", setup_fields("C:\\FD\\")},
        {"bad_revision", setup_fields("C:\\FD\\")},
        {"bad_body_crc", setup_fields("C:\\FD\\")},
        {"short", setup_fields("C:\\FD\\")},
        {"long", setup_fields("C:\\FD\\")},
    };
    // The rows from here on are damaged by position, so a row inserted above them in the table
    // shifts these indexes. fuzz_setup also runs each input with both checksums recomputed, so the
    // bad_body_crc seed gets past the checksum tests on that second run.
    seeds[4].fields.fingerprint[4] = 'X';
    seeds[5].fields.revision = 0x0101;
    seeds[6].fields.bad_body_crc = true;
    seeds[7].fields.length = 0x2600;
    seeds[8].fields.length = FD_SETUP_SIZE + 100;
    for (const Seed& s : seeds) {
        const std::string path = dir + "/" + s.name;
        if (setup_file_write(path.c_str(), s.fields) != 0) ++failures;
    }
}

void settings_seeds() {
    struct Seed {
        const char* name;
        const char* text;
    } seeds[] = {
        {"key", "errorlevel=20 /key=F1 /scancode=3b00 /description=\"Mail; fax\" ; comment\r\n"},
        {"semaphore", "/Semaphore=c:\\in\\go.sem /DEL\r\n/semaphore=*.SEM /waittime=60 /errorlevel=0\r\n"},
        {"since", "semaphore=DONE.FLG,sincetime=300,waittime=5,ifnotexist=HOLD.FLG,nodel\n"},
        {"bad_prefix", "errorlevel=20 key=F1\r\n"},
        {"bad_switch", "-key=F1\r\n"},
        {"ambiguous", "/s=1\r\n"},
        {"no_value", "/errorlevel\r\n"},
        {"quotes", "/description=\"x\"\"y\" /key:a=b /e=12abc\r\n;only a comment\r\n\r\n   \t\r\n"},
        {"ctrl_z", "/key=F2 /scancode=3c00 /errorlevel=21\r\n\x1a/key=F3\r\n"},
        {"no_line_end", "/key=F4 /scancode=3e00 /errorlevel=300"},
    };
    // Each text becomes a string that ends at its first NUL, which is why the seed containing a
    // NUL is written separately below.
    for (const Seed& s : seeds) put("fuzz_settings", s.name, s.text);
    put("fuzz_settings", "long_line", "/description=" + std::string(300, 'd') + "\r\n");
    // The explicit length keeps what follows the NUL: 7 bytes before it, the NUL, then 16 more
    // make 24. It must change along with the literal.
    put("fuzz_settings", "nul", std::string("/key=F5\0 /errorlevel=5\r\n", 24));
}

void wildcard_seeds() {
    const char* const pairs[][2] = {
        {"FDXIT1.*", "FDXIT1.5"},
        {"*.SEM", "done.sem"},
        {"??XIT?.*", "FDXIT12.300"},
        {"*.*", "README"},
        {"*", "a.b.c"},
        {"NAME.*", "NAME"},
        {"A*B?.T*", "long-name.text"},
        {"*.", "X"},
        {"..", "."},
        {"[a].?", "[A].1"},
    };
    int n = 0;
    for (const auto& p : pairs) {
        // The input is pattern, NUL, name: the first pair gives 8 + 1 + 8 = 17 bytes. The NUL is
        // appended as a char because appending it as a string literal would add nothing.
        std::string bytes = p[0];
        bytes += '\0';
        bytes += p[1];
        put("fuzz_wildcard", ("pair" + std::to_string(n++)).c_str(), bytes);
    }
    put("fuzz_wildcard", "long", std::string(300, '*') + std::string(1, '\0') + std::string(300, 'a'));
}

// Terminal input: the first byte picks the erase character (bit 0: DEL).
void key_seeds() {
    // Some entries are deliberately cut short, such as a lone escape, to exercise the decoder when
    // input pauses inside a sequence.
    const char* const sequences[] = {
        "\x1bOP", "\x1b[A",     "\x1bk", "\x1bq",   "\x1b[23~",   "\x1b[1;5A", "\x1b[15;2~", "a\x7f\x08\r\n",   "\x1b",
        "\x1b[",  "\x1b\x1bOQ", "\x1bO", "\x1b[[A", "\x1b[200~x", "\xc3\xa4z", "\x03\x1a",   "\x1b[1;3P\x1bOR",
    };
    int n = 0;
    for (const char* s : sequences) {
        // The erase character alternates with the index, so reordering the list changes the
        // pairing. keys7, which holds both 0x7F and 0x08, gets first byte 1 and so DEL.
        put("fuzz_keys", ("keys" + std::to_string(n)).c_str(), std::string(1, static_cast<char>(n & 1)) + s);
        ++n;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    root = argv[1];
    // Only the last path component is created, so the parent of DIR must already exist.
    mkdir(root.c_str(), 0755);
    events_seeds();
    setup_seeds();
    settings_seeds();
    wildcard_seeds();
    key_seeds();
    return failures ? 1 : 0;
}
