/*
 * Runs the settings reader from the file's name down to the entries it builds, and compares exit
 * codes, console bytes and the global exit_list with what is expected. The small helpers
 * settings_file_name, cut_comment and read_line are tested on their own first. The rest goes
 * through startup_settings on real files in a scratch directory, except for one test that calls
 * settings_read_file directly. The fake host's bytes and exit_list outlive a single read, so a
 * test that reads several files clears what it will compare before the next one. A calloc defined
 * here can fail for a chosen entry.
 */
#include "settings/settings.h"
#include "settings_switch_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/exit_codes.h"
#include "fakes/fake_host.h"
#include "main/startup.h"
#include "support/lowest_descriptor.h"
#include "support/module_state.h"
#include "support/scratch_dir.h"

// The entries come from calloc, which fails on demand here, so that the
// settings reader meets a real null. The stand-in keeps calloc's contract on
// top of malloc (which a sanitizer may own), so every other caller is served
// as before.
namespace {
// A test sets the countdown just before its read and puts it back to 0 afterwards. Left above 0,
// it would fail an entry in a later test.
int entry_failure_in = 0;  // 0: never; n: the n-th next allocation of an entry fails
}  // namespace

// Called through a pointer, or the compiler would fold malloc and memset
// back into calloc, this very function.
void* (*volatile plain_malloc)(size_t) = malloc;

// Requests are told apart by their total size alone, so any other request of exactly
// sizeof(ExitEntry) bytes counts down as well.
extern "C" void* calloc(size_t count, size_t size) noexcept {
    // The product is checked by division before it is formed: a wrapped product would give a block
    // smaller than the caller asked for. The test for size 0 comes first because it guards the
    // division.
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    // With the countdown at 2, the first entry takes it to 1 and is served, the second takes it to
    // 0 and gets null. At 0 the first comparison stops the counting, so a third entry would be
    // served again.
    if (count * size == sizeof(ExitEntry) && entry_failure_in > 0 && --entry_failure_in == 0) return nullptr;
    void* p = plain_malloc(count * size);
    if (p) memset(p, 0, count * size);
    return p;
}

namespace {

using fake::device;

// The list in the form the fake console records it, so that it can be appended to an expected
// message and compared byte for byte.
const std::string switch_list = device(kSettingsSwitchList);

// A dot counts as the start of an extension only in the last component and not as its first
// character. So the dot in "FD.DIR" is left alone, "tarvik.exe.old" loses just ".old", and the
// bare dot of "TARVIK." is an empty extension that gets replaced.
TEST(SettingsFileName, ReplacesOrAppendsTheExtensionOfTheLastComponent) {
    const struct {
        const char* program;
        const char* name;
    } cases[] = {
        {"C:\\FD\\TARVIK.EXE", "C:\\FD\\TARVIK.CFG"},
        {"/usr/local/bin/tarvik", "/usr/local/bin/tarvik.CFG"},
        {"/home/u/.local/bin/tarvik", "/home/u/.local/bin/tarvik.CFG"},
        {"C:\\FD.DIR\\TARVIK", "C:\\FD.DIR\\TARVIK.CFG"},
        {"/opt/fd/task2", "/opt/fd/task2.CFG"},  // a link to the program has settings of its own
        {"/opt/fd/tarvik.bin", "/opt/fd/tarvik.CFG"},
        {"tarvik.exe.old", "tarvik.exe.CFG"},
        {"./tarvik", "./tarvik.CFG"},
        {"/opt/fd.d/x/.tarvik", "/opt/fd.d/x/.tarvik.CFG"},  // a hidden file's dot is no extension
        {"TARVIK.", "TARVIK.CFG"},
    };
    for (const auto& c : cases) {
        // Room for 127 characters and the NUL, the longest settings name that is accepted.
        char out[128];
        EXPECT_EQ(settings_file_name(c.program, out, sizeof out), 0) << c.program;
        EXPECT_STREQ(out, c.name);
    }
}

// The limit is on the name that results: 1 + 122 + 4 = 127 characters fit into 128 bytes with
// their NUL, while 1 + 123 + 4 = 128 leave no room for it.
TEST(SettingsFileName, RefusesANameLongerThan127) {
    const std::string bare123 = "/" + std::string(122, 'p');
    char out[128];
    ASSERT_EQ(settings_file_name(bare123.c_str(), out, sizeof out), 0);
    EXPECT_EQ(std::string(out), bare123 + ".CFG");  // 127 characters

    const std::string bare124 = "/" + std::string(123, 'p');
    // Old text in the buffer shows that a refusal empties it; otherwise a caller could go on with
    // the name from an earlier call.
    strcpy(out, "stale");
    EXPECT_EQ(settings_file_name(bare124.c_str(), out, sizeof out), -1);
    EXPECT_STREQ(out, "");

    // Replacing ".EXE" by ".CFG" gains nothing: 124 characters stay in front of the extension and
    // the result is again 128 long.
    const std::string exe128 = "/" + std::string(123, 'p') + ".EXE";
    EXPECT_EQ(settings_file_name(exe128.c_str(), out, sizeof out), -1);
    // Only the result counts: a long extension may make room.
    const std::string long_ext = "/" + std::string(119, 'p') + ".extension-of-twenty";
    // The program's path has 140 characters, 20 of them extension. 120 remain, and with ".CFG" the
    // name is 124 long.
    ASSERT_EQ(settings_file_name(long_ext.c_str(), out, sizeof out), 0);
    EXPECT_EQ(std::string(out), "/" + std::string(119, 'p') + ".CFG");
}

// The result tells whether a comment was found, not whether text is left: ";" gives 1 and an empty
// string. Blanks in front of the comment stay, so trimming is not cut_comment's work.
TEST(CutComment, CutsAtTheFirstCommentOutsideQuotes) {
    const struct {
        const char* text;
        char comment;
        const char* result;
        int cut;
    } cases[] = {
        {"a;b", ';', "a", 1},
        {";", ';', "", 1},
        {"a", ';', "a", 0},
        {"\"a;b\";c", ';', "\"a;b\"", 1},
        {"a \"x\"\"y;z\" ;c", ';', "a \"x\"\"y;z\" ", 1},  // a doubled quote keeps the section open
        {"a\"\"; b", ';', "a\"\"", 1},
        {"\"\"\"\";x", ';', "\"\"\"\"", 1},
        {"\"a;b", ';', "\"a;b", 0},  // an open quote hides the rest
        {"a;b#c", '#', "a;b", 1},
    };
    for (const auto& c : cases) {
        // cut_comment shortens the text in place, so it gets a writable copy and not the literal.
        std::string buffer = c.text;
        EXPECT_EQ(cut_comment(&buffer[0], c.comment), c.cut) << c.text;
        EXPECT_STREQ(buffer.c_str(), c.result) << c.text;
    }
}

// Gives each test an empty scratch directory, an empty exit_list and a fake host without output.
// The settings file need not exist: a test writes it, or leaves it out to see the failure.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        settings_clear();
        ASSERT_TRUE(dir.ok());
        // The program's name has no extension, so its settings file is the same path with ".CFG"
        // appended. The expected name is built here by hand and does not depend on
        // settings_file_name.
        program = dir / "tarvik";
        settings = program + ".CFG";
    }
    // exit_list is global, so entries left by the last read would show up in the next test.
    void TearDown() override { settings_clear(); }

    // Collects what read_line returns until it gives null, without any parsing of switches. The
    // prefix argument is handed on: 1 asks for a "/" in front of a line that lacks one, 0 leaves
    // the line as it is.
    std::vector<std::string> lines(const std::string& content, int prefix) {
        EXPECT_TRUE(dir.write("lines.txt", content));
        DosTextFile f;
        std::vector<std::string> got;
        if (!dos_text_open((dir / "lines.txt").c_str(), &f)) {
            ADD_FAILURE() << "open failed";
            return got;
        }
        char buffer[256];
        // Filled with '#' so that a line's NUL must come from read_line and not from a buffer that
        // happened to hold zeros.
        memset(buffer, '#', sizeof buffer);
        while (char* line = read_line(buffer, sizeof buffer, &f, prefix)) {
            // The returned line may start behind the buffer's first byte, but it and its NUL must
            // lie inside the buffer.
            EXPECT_GE(line, buffer);
            EXPECT_LT(line + strlen(line), buffer + sizeof buffer);
            // Copied at once, because the next call reuses the buffer.
            got.push_back(line);
        }
        dos_text_close(&f);
        return got;
    }

    // Reads the settings; the exit code, or -1 when it returned.
    int read(const std::string& program_path) {
        // startup_settings takes the program's path, not that of the settings file, and may end
        // the program. exit_code_of turns that end into a value the test can compare.
        return exit_code_of([&] { startup_settings(program_path.c_str()); });
    }

    // The pointers lead into exit_list itself, so they are of use only until the next
    // settings_clear.
    std::vector<const ExitEntry*> entries() const {
        std::vector<const ExitEntry*> v;
        for (const ExitEntry* e = exit_list; e; e = e->next) v.push_back(e);
        return v;
    }

    scratch::Dir dir;
    std::string program;
    std::string settings;
};

// A piece holds at most 254 characters of the file, because the 256 bytes must also take the
// prefix and the NUL. The split stays at 254 without a prefix too: 300 characters give 254 and 46
// either way. Each later piece gets its own "/".
TEST_F(SettingsFile, ReadLineSkipsBlanksAndCommentsAndAddsThePrefix) {
    const struct {
        std::string content;
        int prefix;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\n\r\n  ; comment\r\n\tb c  \r\n", 1, {"/a", "/b c"}},
        {"a\r\n\r\n  ; comment\r\n\tb c  \r\n", 0, {"a", "b c"}},
        {"/x\n-y\n  z\n", 1, {"/x", "/-y", "/z"}},
        {"abc", 1, {"/abc"}},  // the last line without a line end
        {"a\nb\x1a"
         "c\nd\n",
         1,
         {"/a", "/b"}},  // Ctrl-Z ends the file mid-line
        {"\x1a"
         "a\n",
         1,
         {}},
        {"a;b\n\"x;y\" ;z\n", 1, {"/a", "/\"x;y\""}},
        {"", 1, {}},
        {"\n\n \t \n;\n", 1, {}},
        {std::string(300, 'a') + "\n", 1, {"/" + std::string(254, 'a'), "/" + std::string(46, 'a')}},
        {std::string(300, 'a') + "\n", 0, {std::string(254, 'a'), std::string(46, 'a')}},
        // 254 characters and the LF: the LF alone is the next piece, a blank line.
        {std::string(254, 'b') + "\nc\n", 1, {"/" + std::string(254, 'b'), "/c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(lines(c.content, c.prefix), c.lines) << c.content.substr(0, 40);
}

// Switches may be shortened ("/DEL", "/wait", "/ifnot"), written in either case and separated by a
// comma as well as by blanks. The ";" within the quoted description is text, while the one behind
// it starts a comment.
TEST_F(SettingsFile, ReadsEntriesInFileOrder) {
    ASSERT_TRUE(dir.write("tarvik.CFG",
                          "; Tarvik settings\r\n"
                          "errorlevel=20 /key=F1 /scancode=3b00 /description=\"Mail; fax\" ; mail run\r\n"
                          "\r\n"
                          "/Semaphore=c:\\in\\go.sem /DEL,/wait=60\r\n"
                          "   ; only a comment\r\n"
                          "\tdeletesemaphore\r\n"
                          "/e=21 /key=F1 /scan=3B00 /key=F2 /ifnot=HOLD.FLG /sem=*.sem /since=300\r\n"));
    EXPECT_EQ(read(program), NO_EXIT);
    EXPECT_EQ(fake::host.all_bytes, "");
    const auto v = entries();
    ASSERT_EQ(v.size(), 4u);

    EXPECT_EQ(v[0]->errorlevel, 20);
    EXPECT_STREQ(v[0]->key, "F1");
    EXPECT_EQ(v[0]->scancode, 0x3B00);
    EXPECT_STREQ(v[0]->description, "Mail; fax");
    EXPECT_STREQ(v[0]->semaphore, "");

    EXPECT_EQ(v[1]->errorlevel, 0);
    // Written in lower case in the file: file names are stored in upper case, while the
    // description keeps its letters.
    EXPECT_STREQ(v[1]->semaphore, "C:\\IN\\GO.SEM");
    EXPECT_EQ(v[1]->deletesemaphore, 1);
    EXPECT_EQ(v[1]->waittime, 60);
    EXPECT_STREQ(v[1]->key, "");

    // The first switch without its "/", behind a tab: an entry of no effect.
    EXPECT_EQ(v[2]->deletesemaphore, 1);
    EXPECT_EQ(v[2]->errorlevel, 0);
    EXPECT_STREQ(v[2]->semaphore, "");

    EXPECT_EQ(v[3]->errorlevel, 21);
    EXPECT_STREQ(v[3]->key, "F2");  // the later value wins
    EXPECT_EQ(v[3]->scancode, 0x3B00);
    EXPECT_STREQ(v[3]->semaphore, "*.SEM");
    EXPECT_STREQ(v[3]->ifnotexist, "HOLD.FLG");
    EXPECT_EQ(v[3]->sincetime, 300);
    EXPECT_EQ(v[3]->deletesemaphore, 0);  // the working entry is cleared per line
    EXPECT_EQ(v[3]->next, nullptr);

    // Each entry knows its line as an editor counts them, comments and blank
    // lines included.
    EXPECT_EQ((std::vector<int32_t>{v[0]->line, v[1]->line, v[2]->line, v[3]->line}),
              (std::vector<int32_t>{2, 4, 6, 7}));
}

// In the last content Ctrl-Z comes first, so the switches behind it are never seen. A file without
// entries is no error: the reader returns and writes nothing.
TEST_F(SettingsFile, EmptyOrCommentOnlyFilesGiveNoEntries) {
    for (const char* content : {"", "\r\n\r\n", "; one\r\n  ;two\r\n\t\r\n", "\x1a/e=1 /key=F1\r\n"}) {
        settings_clear();
        fake::reset();
        ASSERT_TRUE(dir.write("tarvik.CFG", content));
        EXPECT_EQ(read(program), NO_EXIT) << content;
        EXPECT_EQ(exit_list, nullptr) << content;
        EXPECT_EQ(fake::host.all_bytes, "") << content;
    }
}

TEST_F(SettingsFile, AByteOrderMarkAtTheStartIsPassedBy) {
    // (content, the entries' errorlevels): only a mark that starts the file goes.
    const struct {
        const char* content;
        std::vector<int> levels;
        int exit_code;
    } cases[] = {
        {"\xEF\xBB\xBF/e=1\r\n/e=2\r\n", {1, 2}, NO_EXIT},
        {"\xEF\xBB\xBF", {}, NO_EXIT},
        {"\xEF\xBB\xBF; comment\r\n/e=3\r\n", {3}, NO_EXIT},
        {"/e=1\r\n\xEF\xBB\xBF/e=2\r\n", {1}, EXIT_SETTINGS_REJECTED},  // later, it is text
        {"\xEF\xBB/e=1\r\n", {}, EXIT_SETTINGS_REJECTED},               // a part of one is no mark
    };
    for (const auto& c : cases) {
        settings_clear();
        fake::reset();
        ASSERT_TRUE(dir.write("tarvik.CFG", c.content));
        EXPECT_EQ(read(program), c.exit_code) << c.content;
        std::vector<int> levels;
        for (const ExitEntry* e : entries()) levels.push_back(e->errorlevel);
        EXPECT_EQ(levels, c.levels) << c.content;
    }
}

// "/description=" has 13 characters, with 241 more that makes 254, exactly one piece. The second
// piece, 5 + 41 = 46 characters, is parsed as a line of its own and becomes an entry of its own.
TEST_F(SettingsFile, ALongLineIsReadInPiecesOf254) {
    // Split anywhere else, the second piece would not start with "/key".
    const std::string first = "/description=" + std::string(241, 'd');
    const std::string second = "/key=" + std::string(41, 'k');
    ASSERT_EQ(first.size() + second.size(), 300u);
    ASSERT_TRUE(dir.write("tarvik.CFG", first + second + "\r\n/e=3\r\n"));
    EXPECT_EQ(read(program), NO_EXIT);
    const auto v = entries();
    ASSERT_EQ(v.size(), 3u);
    // Values longer than their field are cut without an error: 63 of the 241 characters stay here,
    // and 15 of the key's 41.
    EXPECT_EQ(std::string(v[0]->description), std::string(63, 'd'));
    EXPECT_STREQ(v[0]->key, "");
    EXPECT_EQ(std::string(v[1]->key), std::string(15, 'k'));
    EXPECT_EQ(v[2]->errorlevel, 3);
    // Both pieces are of the file's first line.
    EXPECT_EQ((std::vector<int32_t>{v[0]->line, v[1]->line, v[2]->line}), (std::vector<int32_t>{1, 1, 2}));
}

// The reader that --check uses too: each entry handed over as its line is
// read, and the first line it refuses named by its number and text.
TEST_F(SettingsFile, TheReaderHandsEachEntryOverAndNamesTheLineItRefuses) {
    ASSERT_TRUE(dir.write("tarvik.CFG", "; keys\r\n/e=20 /key=F1 /scan=3b00\r\n\r\n/e=21 /bogus=1\r\n/e=22\r\n"));
    std::vector<int32_t> seen;
    SettingsRejected rejected{};
    // The callback is a plain function pointer and can't capture anything, so the vector reaches
    // it as the context argument.
    const SettingsLineVerdict verdict = settings_read_file(
        settings.c_str(),
        [](void* context, const ExitEntry* e) { static_cast<std::vector<int32_t>*>(context)->push_back(e->line); },
        &seen, &rejected);
    EXPECT_EQ(verdict, SETTINGS_LINE_BAD_SETTING);
    EXPECT_EQ(seen, (std::vector<int32_t>{2}));
    EXPECT_EQ(rejected.line, 4);
    EXPECT_STREQ(rejected.text, "/e=21 /bogus=1");
    EXPECT_STREQ(rejected.message, "Unknown switch specified: 'bogus'");
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(fake::host.all_bytes, "") << "the reader itself reports nothing";
    settings_clear();
    // A missing file has a verdict of its own, and the callback and its context may both be null.
    EXPECT_EQ(settings_read_file((dir / "none.CFG").c_str(), nullptr, nullptr, &rejected), SETTINGS_FILE_NOT_OPENED);
}

// Ctrl-Z ends the file but not the work on its line: "/e=" in front of it still makes an entry,
// with level 0 for the empty value. The literal is split there because a hex escape would take the
// "2" behind it as another digit.
TEST_F(SettingsFile, CtrlZAndAMissingLastLineEnd) {
    const struct {
        const char* content;
        std::vector<int> levels;
    } cases[] = {
        {"/e=1\r\n/e=2", {1, 2}},
        {"/e=1\r\n/e=2\x1a/e=3\r\n/e=4\r\n", {1, 2}},
        {"/e=1\r\n/e=\x1a"
         "2\r\n",
         {1, 0}},
        {"/e=1\r\r\n/e\r=\r4\r\n", {1, 4}},  // CRs go wherever they stand
    };
    for (const auto& c : cases) {
        settings_clear();
        ASSERT_TRUE(dir.write("tarvik.CFG", c.content));
        EXPECT_EQ(read(program), NO_EXIT);
        std::vector<int> levels;
        for (const ExitEntry* e : entries()) levels.push_back(e->errorlevel);
        EXPECT_EQ(levels, c.levels) << c.content;
    }
}

// The name looked for ends in ".CFG" and the file on disk in ".cfg", so an exact match alone would
// miss it on a file system that tells case apart.
TEST_F(SettingsFile, FindsTheSettingsFileInAnyLetterCase) {
    ASSERT_TRUE(dir.write("tarvik.cfg", "/e=9\n"));
    EXPECT_EQ(read(program), NO_EXIT);
    ASSERT_NE(exit_list, nullptr);
    EXPECT_EQ(exit_list->errorlevel, 9);
}

// The report tells a missing file from a missing directory: the first is given in words, the
// second as "Error 3". All the failures to open end with code 2, while a file that opens but holds
// a bad line ends with 1.
TEST_F(SettingsFile, AMissingFileEndsWithCode2) {
    EXPECT_EQ(read(program), 2);
    EXPECT_EQ(fake::host.all_bytes, settings + " : No such file or directory\r\r\n");

    fake::reset();
    const std::string in_missing_dir = dir / "nodir/tarvik";
    EXPECT_EQ(read(in_missing_dir), 2);
    EXPECT_EQ(fake::host.all_bytes, in_missing_dir + ".CFG : Error 3\r\r\n");

    fake::reset();
    EXPECT_EQ(read("Q:\\NODRIVE\\TARVIK.EXE"), 2);  // a drive that maps to nothing
    EXPECT_EQ(fake::host.all_bytes, "Q:\\NODRIVE\\TARVIK.CFG : Error 3\r\r\n");

    fake::reset();
    // Comes last because from here on the name exists, and the first check needs it to be absent.
    ASSERT_TRUE(dir.mkdir("tarvik.CFG"));  // not an ordinary file
    EXPECT_EQ(read(program), 2);
    EXPECT_EQ(fake::host.all_bytes, settings + " : Access denied\r\r\n");
    EXPECT_EQ(exit_list, nullptr);
}

// The message quotes the program's path of 131 characters, since no settings name could be formed
// from it.
TEST_F(SettingsFile, ATooLongProgramPathEndsWithCode2) {
    const std::string path = "/" + std::string(130, 'p');
    EXPECT_EQ(read(path), 2);
    EXPECT_EQ(fake::host.all_bytes,
              "Settings file name too long (127 characters at most) for program '" + path + "'\r\r\n");
}

// Only the first switch of a line is given a missing "/", so "key=F1" behind another switch is a
// stray argument. "/s" is ambiguous because scancode, semaphore and sincetime all start with it.
// Messages about stray arguments name the settings file; those about switches do not, and they
// show the switch in lower case.
TEST_F(SettingsFile, BadLinesEndWithCode1AndTheSwitchList) {
    const struct {
        const char* line;
        std::string message;
    } cases[] = {
        {"errorlevel=20 key=F1", settings + ": Invalid setting: 'key=F1'"},
        {"-key=F1", "Unknown switch specified: '-key'"},
        {"/Foo=1 /e=1", "Unknown switch specified: 'foo'"},
        {"/e=1 /s=1", "Ambiguos switch specified: 's'"},
        {"/e=1 ,/key=F1", settings + ": Invalid setting: ''"},   // the empty argument behind " ,"
        {"\"/e=1 /key=F1\"", "Unknown switch specified: '/e'"},  // "/" goes in front of the quote
        {"/errorlevel", "Switch 'errorlevel' is required to have a value"},
        // The line's control bytes are shown as '?'.
        {"/e=1 \x1b[2Jkey=F1", settings + ": Invalid setting: '?[2Jkey=F1'"},
        {"/fo\x1b[1m\x07o=1", "Unknown switch specified: 'fo?[1m?o'"},
    };
    for (const auto& c : cases) {
        settings_clear();
        fake::reset();
        // The bad line stands between two good ones: level 5 must stay in the list, and level 6
        // must never get there.
        ASSERT_TRUE(dir.write("tarvik.CFG", std::string("/e=5\r\n") + c.line + "\r\n/e=6\r\n"));
        // The lowest free descriptor is the same before and after if the reader closed its file on
        // the way out; a stream left open would occupy it.
        const int fd = lowest_free_fd();
        EXPECT_EQ(read(program), 1) << c.line;
        EXPECT_EQ(lowest_free_fd(), fd) << c.line << ": the stream was left open";
        EXPECT_EQ(fake::host.all_bytes,
                  c.message + device("\r\n\r\nValid settings in " + settings + " are:\r\n\r\n") + switch_list)
            << c.line;
        // The lines behind the bad one are not read.
        const auto v = entries();
        ASSERT_EQ(v.size(), 1u) << c.line;
        EXPECT_EQ(v[0]->errorlevel, 5);
    }
}

// The line has 5 + 250 = 255 characters, so its first piece of 254 holds just 249 of the x. That
// doesn't change the expected text, because the cut at 255 falls earlier within the x. The closing
// quote is lost, while the heading and the switch list behind it are written whole.
TEST_F(SettingsFile, AnInvalidSettingMessageIsCutAt255) {
    const std::string argument(250, 'x');
    ASSERT_TRUE(dir.write("tarvik.CFG", "/e=1 " + argument + "\r\n"));
    EXPECT_EQ(read(program), 1);
    const std::string full = settings + ": Invalid setting: '" + argument + "'";
    EXPECT_EQ(fake::host.all_bytes,
              full.substr(0, 255) + device("\r\n\r\nValid settings in " + settings + " are:\r\n\r\n") + switch_list);
}

TEST_F(SettingsFile, NoMemoryForAnEntryEndsWithCode1) {
    ASSERT_TRUE(dir.write("tarvik.CFG", "/e=1\r\n/e=2\r\n/e=3\r\n"));
    const int fd = lowest_free_fd();
    entry_failure_in = 2;
    const int code = read(program);
    // Disarmed before the first check, so that a failed ASSERT can't leave the countdown running
    // for later tests.
    entry_failure_in = 0;
    EXPECT_EQ(code, 1);
    EXPECT_EQ(lowest_free_fd(), fd);
    EXPECT_EQ(fake::host.all_bytes, "Not enough memory\r\r\n");
    ASSERT_NE(exit_list, nullptr);
    EXPECT_EQ(exit_list->errorlevel, 1);
    EXPECT_EQ(exit_list->next, nullptr);
}

// A name may have 79 characters and its directory part 65, the closing separator included but a
// drive not: "C:\" with 63 letters and "\" counts 1 + 63 + 1 = 65 and passes, 64 letters make 66
// and fail. Both "/" and "\" separate. The semaphore and the ifnotexist name are checked by the
// same limits, so a good "/sem=ok" doesn't save the line.
TEST_F(SettingsFile, RefusesNamesTheSemaphoreWatchCantSearch) {
    const std::string dir64(64, 'D');  // with its two separators 66 characters
    const struct {
        std::string line;
        std::string message;  // empty: accepted
    } cases[] = {
        {"/sem=" + std::string(79, 'a'), ""},
        {"/sem=" + std::string(80, 'a'), ": Semaphore name too long: '" + std::string(80, 'A') + "'"},
        // Cut to 127 by the parser, still refused.
        {"/sem=" + std::string(200, 'a'), ": Semaphore name too long: '" + std::string(127, 'A') + "'"},
        {"/ifnotexist=" + std::string(80, 'b'), ": Ifnotexist name too long: '" + std::string(80, 'B') + "'"},
        {"/sem=C:\\" + std::string(63, 'D') + "\\X.SEM", ""},  // directory part of 65
        {"/sem=C:\\" + dir64 + "\\X.SEM", ": Semaphore directory too long: 'C:\\" + dir64 + "\\X.SEM'"},
        {"/sem=/" + dir64 + "/X", ": Semaphore directory too long: '/" + dir64 + "/X'"},
        {"/sem=" + std::string(65, 'E') + "/X", ": Semaphore directory too long: '" + std::string(65, 'E') + "/X'"},
        {"/sem=" + std::string(64, 'E') + "/X", ""},
        {"/sem=ok /ifnot=\\" + dir64 + "\\X", ": Ifnotexist directory too long: '\\" + dir64 + "\\X'"},
        {"/sem=" + std::string(79, 'a') + "\x1b", ": Semaphore name too long: '" + std::string(79, 'A') + "?'"},
    };
    for (const auto& c : cases) {
        settings_clear();
        fake::reset();
        ASSERT_TRUE(dir.write("tarvik.CFG", c.line + "\r\n"));
        const int fd = lowest_free_fd();
        const int code = read(program);
        EXPECT_EQ(lowest_free_fd(), fd);
        if (c.message.empty()) {
            EXPECT_EQ(code, NO_EXIT) << c.line;
            EXPECT_EQ(fake::host.all_bytes, "") << c.line;
            EXPECT_NE(exit_list, nullptr) << c.line;
        } else {
            EXPECT_EQ(code, 1) << c.line;
            // The expected text is cut at 255 characters like the message itself, since a long
            // scratch path could push it over. Here no switch list follows.
            EXPECT_EQ(fake::host.all_bytes, (settings + c.message).substr(0, 255) + "\r\r\n") << c.line;
            // The check comes before the entry joins the list, so a refused line leaves nothing
            // behind.
            EXPECT_EQ(exit_list, nullptr) << c.line;
        }
    }
}

}  // namespace
