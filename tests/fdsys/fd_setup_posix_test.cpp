/*
 * Runs fd_ctl_read, fd_take_settings and fd_ctl_free over real files laid out in a scratch tree
 * that stands for drive C:. SetUp points TARVIK_DRIVE_C at the tree and makes its work directory
 * current; a test then writes setup files, sets FD and reads. The two setup files name different
 * system directories, so the string read() returns shows which one was used, or "(null)" when the
 * reader refused. Results arrive in the globals system_dir and semaphore_dir, and reports gather
 * in fake::host.all_bytes, which a test clears before it compares a second report.
 */
#include "fdsys/fd_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fakes/fake_host.h"
#include "fixtures/setup_writer.h"
#include "platform/dos_file.h"
#include "support/scratch_dir.h"

// The block comes from the heap; the test link wraps calloc so that the
// reader's allocation can be made to fail.
namespace {
// While true, __wrap_calloc refuses the reader's block. TearDown clears it too, so a test that
// stops early can't leave it on for the next one.
bool fail_block_allocation = false;
}
extern "C" void* __real_calloc(size_t count, size_t size);
// With the linker's wrap option, calls to calloc arrive here and __real_calloc reaches the C
// library.
extern "C" void* __wrap_calloc(size_t count, size_t size) {
    // The request is recognised by its total size, so calloc(1, size) and calloc(size, 1) both
    // match, while allocations of other sizes by the test framework still succeed.
    if (fail_block_allocation && count * size == sizeof(FdSetup)) return nullptr;
    return __real_calloc(count, size);
}

namespace {

// What reaches the device for a message ending in "\r\n".
std::string line(const std::string& text) { return text + "\r\r\n"; }

class FdSetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        ASSERT_TRUE(root.ok());
        ASSERT_TRUE(root.mkdir("fd") && root.mkdir("work") && root.mkdir("empty"));
        drive_c.set(root.path());
        // An FD inherited from the caller's environment would decide which file is found; tests
        // that need one set it.
        fd.unset();
        // The fallback file and relative values such as ../fd are resolved from here.
        ASSERT_TRUE(cwd.change(root / "work"));
        // Left over from an earlier test, these could pass for a result of this one.
        system_dir[0] = semaphore_dir[0] = '\0';
    }
    void TearDown() override { fail_block_allocation = false; }

    // The FD directory's file says FD\, the current directory's says WORK\.
    void write_fd(SetupFields fields) { ASSERT_EQ(0, setup_file_write((root / "fd/setup.fd").c_str(), fields)); }
    // On disk the name is lower-case, setup.fd, while the tests that use it expect it to be found
    // as SETUP.FD.
    void write_fd() { write_fd(setup_fields("C:\\FD\\")); }
    void write_work() { ASSERT_EQ(0, setup_file_write((root / "work/SETUP.FD").c_str(), setup_fields("C:\\WORK\\"))); }

    // Reads the file; the system directory it names, or "(null)".
    std::string read(int report_missing = 1) {
        FdSetup* s = fd_ctl_read(report_missing);
        if (!s) return "(null)";
        // The settings go into globals, so they outlive the block. Taking them must come before
        // fd_ctl_free.
        fd_take_settings(s);
        fd_ctl_free(s);
        return system_dir;
    }

    scratch::Dir root;
    scratch::Env drive_c{"TARVIK_DRIVE_C"};
    scratch::Env fd{"FD"};
    scratch::Cwd cwd;
};

TEST_F(FdSetupTest, FoundThroughFdInEveryForm) {
    write_fd();
    write_work();
    const std::string upper_root = [&] {
        std::string r = root.path();
        // toupper is undefined for negative values other than EOF, hence the cast through unsigned
        // char.
        for (char& c : r) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return r;
    }();
    // The forms vary the separators, the trailing separator and the letter case, and include host
    // paths. c:fd has no separator after the colon and is still expected to reach fd under the
    // drive's root, although work is current.
    const std::string values[] = {"C:\\FD", "C:\\FD\\",          "C:/FD/",           "c:\\fd", "c:fd",
                                  "../fd",  root.path() + "/fd", upper_root + "/FD/"};
    for (const std::string& value : values) {
        fd.set(value);
        EXPECT_EQ("C:\\FD\\", read()) << value;
    }
    EXPECT_EQ("", fake::host.all_bytes);
}

TEST_F(FdSetupTest, FdValueIsUpperCased) {
    // Where both spellings exist, the upper-cased one is opened.
    write_fd();
    // Having FD beside fd needs a file system that tells letter case apart.
    ASSERT_TRUE(root.mkdir("FD"));
    ASSERT_EQ(0, setup_file_write((root / "FD/SETUP.FD").c_str(), setup_fields("UPPER\\")));
    fd.set("c:\\fd");
    EXPECT_EQ("UPPER\\", read());
}

TEST_F(FdSetupTest, CurrentDirectoryWhenFdDoesNotLeadToTheFile) {
    write_work();
    const struct {
        const char* value;  // null: not set
        const char* why;
    } cases[] = {
        {nullptr, "FD not set"},         {"", "FD empty: the current directory"},
        {"C:\\FD", "no SETUP.FD there"}, {"C:\\NOWHERE\\", "no such directory"},
        {"Q:\\FD", "no such drive"},
    };
    for (const auto& c : cases) {
        // Unset and set-but-empty are separate cases, so null must not be turned into an empty
        // string.
        if (c.value)
            fd.set(c.value);
        else
            fd.unset();
        EXPECT_EQ("C:\\WORK\\", read()) << c.why;
    }
    EXPECT_EQ("", fake::host.all_bytes) << "the failed first attempt is not reported";
}

TEST_F(FdSetupTest, FdValueThatDoesNotFitThePathFallsBack) {
    write_fd();
    write_work();
    // 81 characters fit: the value, a separator unless it has one, SETUP.FD.
    const struct {
        // The run of slashes pads the length without changing the target: each value still
        // resolves from work to the fd directory. For 63 slashes the length is 1 + 63 + 5 = 69.
        // Only the length can therefore cause the fallback.
        std::string value;
        const char* from;
    } cases[] = {
        {"." + std::string(69, '/') + "../fd", "C:\\WORK\\"},   // 75 + 1 + 8 = 84: too long
        {"." + std::string(63, '/') + "../fd", "C:\\FD\\"},     // 69 + 1 + 8 = 78
        {"." + std::string(66, '/') + "../fd", "C:\\FD\\"},     // 72 + 1 + 8 = 81
        {"." + std::string(66, '/') + "../fd/", "C:\\FD\\"},    // 73 + 0 + 8 = 81
        {"." + std::string(67, '/') + "../fd", "C:\\WORK\\"},   // 73 + 1 + 8 = 82
        {"." + std::string(67, '/') + "../fd/", "C:\\WORK\\"},  // 74 + 0 + 8 = 82
    };
    for (const auto& c : cases) {
        fd.set(c.value);
        EXPECT_EQ(c.from, read()) << c.value.size();
    }
}

TEST_F(FdSetupTest, FileThroughFdThatCantBeOpenedIsReportedNotReplaced) {
    // What FD leads to and what the current directory holds; the report
    // names the failure of the file that is there.
    enum Kind { NONE, FILE, HELD, DIRECTORY };
    const std::string denied = line("Unable to open 'SETUP.FD' : Access denied");
    const std::string missing = line("Unable to open 'SETUP.FD' : No such file or directory");
    const struct {
        Kind fd, work;
        int report_missing;
        const char* from;  // "(null)": nothing read
        const std::string& output;
    } cases[] = {
        {HELD, FILE, 1, "(null)", denied},  // the stale copy is not read
        {HELD, NONE, 1, "(null)", denied},  // not hidden by the second attempt's error
        {HELD, FILE, 0, "(null)", denied},  // not a missing file: reported all the same
        {DIRECTORY, FILE, 1, "(null)", denied}, {NONE, HELD, 1, "(null)", denied},
        {NONE, DIRECTORY, 1, "(null)", denied}, {NONE, NONE, 1, "(null)", missing},
        {NONE, FILE, 1, "C:\\WORK\\", ""},      {FILE, HELD, 1, "C:\\FD\\", ""},
    };
    fd.set("C:\\FD");
    for (const auto& c : cases) {
        // A fresh tree for each row keeps files of the previous row from being found.
        scratch::Dir world;
        ASSERT_TRUE(world.ok() && world.mkdir("fd") && world.mkdir("work"));
        drive_c.set(world.path());
        ASSERT_TRUE(cwd.change(world / "work"));
        // One handle is enough because no row has HELD on both sides.
        int held = -1;
        // A failed ASSERT in here leaves only the lambda; the row itself goes on.
        const auto make = [&](Kind kind, const char* dir, const char* system) {
            const std::string path = world / (std::string(dir) + "/SETUP.FD");
            if (kind == DIRECTORY) {
                ASSERT_TRUE(world.mkdir(std::string(dir) + "/SETUP.FD"));
            }
            if (kind == FILE || kind == HELD) {
                ASSERT_EQ(0, setup_file_write(path.c_str(), setup_fields(system)));
            }
            if (kind == HELD) {
                // The deny-all share mode, held until the end of the row, is what makes the
                // reader's own open fail with Access denied.
                held = dos_open(path.c_str(), DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL);
                ASSERT_GE(held, 0);
            }
        };
        make(c.fd, "fd", "C:\\FD\\");
        make(c.work, "work", "C:\\WORK\\");
        fake::host.all_bytes.clear();
        // The three numbers identify the row: HELD, FILE, 1 prints as 211.
        EXPECT_EQ(c.from, read(c.report_missing)) << c.fd << c.work << c.report_missing;
        EXPECT_EQ(c.output, fake::host.all_bytes) << c.fd << c.work << c.report_missing;
        if (held >= 0) dos_close(held);
    }
}

TEST_F(FdSetupTest, ReadOnceTheHolderLetsGo) {
    write_fd();
    write_work();
    fd.set("C:\\FD");
    const int held = dos_open("C:\\FD\\SETUP.FD", DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL);
    ASSERT_GE(held, 0);
    EXPECT_EQ("(null)", read());
    dos_close(held);
    // The refused read above left its report here; without clearing, the last comparison would see
    // it.
    fake::host.all_bytes.clear();
    EXPECT_EQ("C:\\FD\\", read());
    EXPECT_EQ("", fake::host.all_bytes);
}

TEST_F(FdSetupTest, MissingEverywhere) {
    fd.set("C:\\FD");
    // The silent read comes first, so the buffer is still empty when the reported one is compared
    // in full.
    EXPECT_EQ("(null)", read(0));
    EXPECT_EQ("", fake::host.all_bytes);
    EXPECT_EQ("(null)", read(1));
    EXPECT_EQ(line("Unable to open 'SETUP.FD' : No such file or directory"), fake::host.all_bytes);
}

// The report of a missing file says what the drive of FD lacks.
TEST_F(FdSetupTest, AMissingDriveIsNamedInTheReport) {
    // The fixture maps only C:, and work holds no file, so both attempts fail.
    fd.set("D:\\FD");
    EXPECT_EQ("(null)", read(1));
    EXPECT_EQ(line("Unable to open 'SETUP.FD' : No such file or directory (drive D: has no TARVIK_DRIVE_D)"),
              fake::host.all_bytes);
}

// A read that fails is reported as a read error, not as the fingerprint of
// the bytes it never read. The process's own memory at address 0 can't be
// read: the file a link to it opens is an ordinary file whose read fails.
#ifndef _WIN32  // a link to /proc
TEST_F(FdSetupTest, AReadErrorIsReportedAsOne) {
    ASSERT_EQ(0, symlink("/proc/self/mem", (root / "fd/SETUP.FD").c_str()));
    fd.set("C:\\FD");
    EXPECT_EQ("(null)", read(1));
    // rfind with position 0 tests for a prefix; the system's error text after it is left open.
    EXPECT_EQ(0u, fake::host.all_bytes.rfind("Error reading 'SETUP.FD' : ", 0)) << fake::host.all_bytes;
    EXPECT_EQ(std::string::npos, fake::host.all_bytes.find("Fingerprint"));
}
#endif

TEST_F(FdSetupTest, ChecksInOrderEachStoppingTheRest) {
    fd.set("C:\\FD\\");
    const std::string fingerprint = line("SETUP.FD : Fingerprint missing or invalid");
    const std::string revision = line("SETUP.FD : System file revision level mismatch");
    const std::string modified = line("SETUP.FD : System data has been modified, run FDSETUP");
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(SetupFields&);
        const std::string& output;  // empty: accepted
    };
    static const std::string accepted;
    // The shortened files show the order too: an empty one fails at the fingerprint, five bytes
    // pass that and fail at the revision, and one cut at FD_OFS_FILE_CRC passes both and fails at
    // the checksums.
    const Case cases[] = {
        {"valid", [](SetupFields&) {}, accepted},
        {"fifth byte not NUL", [](SetupFields& s) { s.fingerprint[4] = 'X'; }, fingerprint},
        {"letter case", [](SetupFields& s) { s.fingerprint[0] = 'k'; }, fingerprint},
        {"fingerprint before revision and checksums",
         [](SetupFields& s) {
             // All three checks would fail here, so the fingerprint message proves that it is
             // tested first.
             s.fingerprint[3] = 'U';
             s.revision = 0x0101;
             s.bad_body_crc = true;
         },
         fingerprint},
        {"revision 0101h, checksums right", [](SetupFields& s) { s.revision = 0x0101; }, revision},
        {"revision 0001h", [](SetupFields& s) { s.revision = 0x0001; }, revision},
        {"revision before checksums",
         [](SetupFields& s) {
             s.revision = 0x0000;
             s.bad_file_crc = true;
         },
         revision},
        {"body checksum wrong, file checksum right", [](SetupFields& s) { s.bad_body_crc = true; }, modified},
        {"file checksum wrong, body checksum right", [](SetupFields& s) { s.bad_file_crc = true; }, modified},
        {"a body byte changed", [](SetupFields& s) { s.tamper_offset = 0x3000; }, modified},
        {"an option bit changed", [](SetupFields& s) { s.tamper_offset = FD_OFS_OPTIONS; }, modified},
        {"empty file", [](SetupFields& s) { s.length = 0; }, fingerprint},
        {"only the fingerprint", [](SetupFields& s) { s.length = 5; }, revision},
        {"file checksum missing", [](SetupFields& s) { s.length = FD_OFS_FILE_CRC; }, modified},
        {"extra bytes appended", [](SetupFields& s) { s.length = FD_SETUP_SIZE + 100; }, accepted},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so one change doesn't carry over into the next.
        SetupFields fields = setup_fields("C:\\FD\\");
        c.change(fields);
        write_fd(fields);
        fake::host.all_bytes.clear();
        EXPECT_EQ(c.output.empty() ? "C:\\FD\\" : "(null)", read()) << c.what;
        EXPECT_EQ(c.output, fake::host.all_bytes) << c.what;
    }
}

TEST_F(FdSetupTest, DirectoriesLongerThanTheProgramsStringsAreRefused) {
    fd.set("C:\\FD\\");
    // 3 + 123 + 1 = 127 characters, the longest accepted; d128 has one D more.
    const std::string d127 = "C:\\" + std::string(123, 'D') + "\\";
    const std::string d128 = "C:\\" + std::string(124, 'D') + "\\";
    ASSERT_EQ(127u, d127.size());
    const struct {
        const std::string& system;
        const std::string& semaphore;
        const char* output;
    } cases[] = {
        {d127, d127, ""},
        {d128, d127, "SETUP.FD : System directory longer than 127 characters\r\r\n"},
        {d127, d128, "SETUP.FD : Semaphore directory longer than 127 characters\r\r\n"},
    };
    for (const auto& c : cases) {
        write_fd(setup_fields(c.system.c_str(), c.semaphore.c_str()));
        fake::host.all_bytes.clear();
        const std::string got = read();
        EXPECT_EQ(c.output, fake::host.all_bytes) << c.system.size() << " " << c.semaphore.size();
        // An empty expected report marks the accepted row, where both strings must arrive uncut.
        if (!*c.output) {
            EXPECT_EQ(d127, got);
            EXPECT_EQ(d127, semaphore_dir);
        }
    }
}

TEST_F(FdSetupTest, TheThreeSettings) {
    fd.set("C:\\FD\\");
    const struct {
        const char* semaphore;
        // 0xFFFFFFF7 sets every bit except 08h and expects false; 0x80000008 sets 08h and one
        // unrelated bit and expects true. Together they show that this single bit decides.
        uint32_t options;
        const char* semaphore_dir;
        bool enhanced;
    } cases[] = {
        {"C:\\FD\\SEM\\", 0, "C:\\FD\\SEM\\", false},
        {"", 0, "C:\\FD\\", false},
        {"", FD_OPT_ENHANCED_KEYBOARD, "C:\\FD\\", true},
        {"", 0xFFFFFFF7u, "C:\\FD\\", false},
        {"", 0x80000008u, "C:\\FD\\", true},
    };
    for (const auto& c : cases) {
        write_fd(setup_fields("C:\\FD\\", c.semaphore, c.options));
        FdSetup* s = fd_ctl_read(1);
        ASSERT_NE(nullptr, s);
        // With no semaphore directory in the file, the system directory must overwrite this; a
        // setting merely left alone would still read stale.
        strcpy(semaphore_dir, "stale");
        EXPECT_EQ(c.enhanced, fd_take_settings(s)) << std::hex << c.options;
        EXPECT_STREQ("C:\\FD\\", system_dir);
        EXPECT_STREQ(c.semaphore_dir, semaphore_dir);
        fd_ctl_free(s);
    }
    EXPECT_EQ("", fake::host.all_bytes);
}

TEST_F(FdSetupTest, NoMemoryForTheBlock) {
    write_fd();
    fd.set("C:\\FD");
    fail_block_allocation = true;
    // Passing 0 silences only a missing file; running out of memory is reported regardless.
    EXPECT_EQ("(null)", read(0));
    fail_block_allocation = false;
    EXPECT_EQ(line("Unable to allocate sufficient memory (fd_ctl_read)"), fake::host.all_bytes);
    // The file was closed: nothing holds it against a deny-all opener.
    const int h = dos_open("C:\\FD\\SETUP.FD", DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL);
    EXPECT_GE(h, 0);
    if (h >= 0) dos_close(h);
}

TEST_F(FdSetupTest, FileIsClosedAfterReading) {
    fd.set("C:\\FD");
    for (const bool valid : {true, false}) {
        SetupFields fields = setup_fields("C:\\FD\\");
        // The false round takes the path where a checksum is refused, which must release the file
        // just as success does.
        fields.bad_file_crc = !valid;
        write_fd(fields);
        read();
        // A deny-all open fails while another handle is still open on the file, so success here
        // shows that the reader closed its own.
        const int h = dos_open("C:\\FD\\SETUP.FD", DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL);
        EXPECT_GE(h, 0) << valid;
        if (h >= 0) dos_close(h);
    }
}

}  // namespace
