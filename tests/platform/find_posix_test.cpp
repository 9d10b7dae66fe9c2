// Directory search and deletion on the host file system.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/common/dos_error.h"
#include "platform/common/dos_find.h"
#include "platform/common/dos_found_entry.h"
#include "platform/dos_file.h"
#include "platform/posix/fs/dos_path.h"
#include "support/scratch_dir.h"
#include "support/time_zone.h"

// While `heap_refused` is set, every heap request fails and is counted, so a
// search that needs the heap shows in the count and in its results. A
// sanitizer keeps the heap to itself: the watch is left out there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_WATCH 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The `__has_feature` call sits in an `#if` of its own, inside the branch that knows the name is
// defined. Joined to the line above with `&&`, it would not parse in a preprocessor that lacks it.
#define HEAP_WATCH 0
#endif
#endif
#ifndef HEAP_WATCH
#define HEAP_WATCH 1
#endif

namespace {
// Both start from constants, so the replaced malloc below can read them at the first allocation of
// the process, before any constructor has run.
bool heap_refused = false;
int heap_requests = 0;
}  // namespace

#if HEAP_WATCH
// The C library's own allocators under their internal names. The replacements below forward to
// them, since a call to plain malloc from there would come back to itself.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);
// Takes the place of malloc for the whole test program, so requests made inside C library calls
// and through operator new are caught as well. The comma expression counts the request first and
// then yields null. There is no replacement for free: each block handed out still comes from the C
// library.
extern "C" void* malloc(size_t size) noexcept {
    if (heap_refused) return ++heap_requests, nullptr;
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) noexcept {
    if (heap_refused) return ++heap_requests, nullptr;
    return __libc_calloc(count, size);
}
// A refused realloc leaves the block at `p` as it was, which is what callers may expect of a
// failed one.
extern "C" void* realloc(void* p, size_t size) noexcept {
    if (heap_refused) return ++heap_requests, nullptr;
    return __libc_realloc(p, size);
}
#endif

namespace {

using Names = std::set<std::string>;

// Every name a search returns; a name seen twice is a fault.
Names find_all(const std::string& pattern, int* first_result = nullptr) {
    // Runs the search to its end and makes no close call, so the state check after the loop
    // demands that a search which ran out has released itself. `f` is not initialised here, so the
    // same check requires a failed dos_find_first to set the state to null. `first_result` lets a
    // caller tell a first call that failed from one that found something.
    Names names;
    DosFindData f;
    int r = dos_find_first(pattern.c_str(), &f);
    if (first_result) *first_result = r;
    for (; r == 0; r = dos_find_next(&f)) EXPECT_TRUE(names.insert(f.name).second) << "twice: " << f.name;
    EXPECT_EQ(f.state, nullptr);
    return names;
}

// Sets access and modification time alike, with no microseconds; the size and content of the file
// stay as they are.
bool set_mtime(const std::string& path, time_t t) {
    struct timeval tv[2] = {{t, 0}, {t, 0}};
    return utimes(path.c_str(), tv) == 0;
}

// Each test gets a scratch directory that serves as drive Q through its environment variable,
// while drive R is unset and so stands for a drive without a directory. The error number is
// cleared before the test body, so a code left by an earlier test cannot satisfy a check.
class FindTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.ok());
        drive_q.set(root.path());
        drive_r.unset();
        dos_error_number = 0;
    }
    // Builds a host path with a forward slash and no drive letter. Tests that need the drive
    // mapping write `Q:` themselves.
    std::string in(const std::string& pattern) const { return root.path() + "/" + pattern; }

    scratch::Dir root;
    scratch::Env drive_q{"TARVIK_DRIVE_Q"};
    scratch::Env drive_r{"TARVIK_DRIVE_R"};
};

// A link counts as what it leads to: link.sem reaches a regular file and is found, while
// dirlink.sem reaches a directory and dangling.sem reaches nothing, so neither is. Names that
// begin with a dot are not found either, even when asked for in full.
TEST_F(FindTest, FindsOrdinaryFilesOnly) {
    ASSERT_TRUE(root.write("plain.sem") && root.write("readonly.sem") && root.write(".hidden.sem"));
    ASSERT_EQ(chmod((root / "readonly.sem").c_str(), 0444), 0);
    ASSERT_TRUE(root.mkdir("subdir.sem"));
    ASSERT_EQ(mkfifo((root / "fifo.sem").c_str(), 0644), 0);
    ASSERT_EQ(symlink("plain.sem", (root / "link.sem").c_str()), 0);
    ASSERT_EQ(symlink("subdir.sem", (root / "dirlink.sem").c_str()), 0);
    ASSERT_EQ(symlink("missing.sem", (root / "dangling.sem").c_str()), 0);
    // Binding a UNIX socket is what creates its entry in the directory. The entry outlives the
    // descriptor, so the socket can be closed before the search.
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = root / "sock.sem";
    // `sun_path` is a small fixed array. Requiring the length to be strictly less leaves room for
    // the terminating zero, which the copy below includes.
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(sock);

    EXPECT_EQ(find_all(in("*.SEM")), (Names{"PLAIN.SEM", "READONLY.SEM", "LINK.SEM"}));
    // A name without wildcards goes the direct way; the same types count.
    EXPECT_EQ(find_all(in("LINK.SEM")), (Names{"LINK.SEM"}));
    for (const char* name :
         {"SUBDIR.SEM", "FIFO.SEM", "DIRLINK.SEM", "DANGLING.SEM", "SOCK.SEM", ".HIDDEN.SEM", ".hidden.sem"}) {
        // Starts at 0, the value of a successful first call, so the -1 checked below must have
        // come from the search.
        int r = 0;
        EXPECT_EQ(find_all(in(name), &r), Names{}) << name;
        EXPECT_EQ(r, -1) << name;
        EXPECT_EQ(dos_error_number, 2) << name;
    }
}

// ABCDEFGHIJ.SEM has ten letters before the dot. Cut to eight it names ABCDEFGH.SEM, and uncut it
// names the long file in another letter case, so one pattern without wildcards returns two
// entries. The long one keeps its host spelling. DONE alone does not find DONE.FLG: no extension
// is assumed.
TEST_F(FindTest, NamesWithoutWildcardsInAnyLetterCaseAndCutTo83) {
    ASSERT_TRUE(root.write("done.flg") && root.write("ABCDEFGH.SEM") && root.write("abcdefghij.sem"));
    // Two entries that differ only in letter case, one a directory and one a file; this needs a
    // file system that tells the cases apart.
    ASSERT_TRUE(root.mkdir("DATA") && root.write("data"));
    EXPECT_EQ(find_all(in("DONE.FLG")), (Names{"DONE.FLG"}));
    EXPECT_EQ(find_all(in("done.flg")), (Names{"DONE.FLG"}));
    EXPECT_EQ(find_all(in("DONE")), Names{});
    EXPECT_EQ(find_all(in("ABCDEFGHIJ.SEM")), (Names{"ABCDEFGH.SEM", "abcdefghij.sem"}));
    // The directory DATA is passed over for the file data.
    EXPECT_EQ(find_all(in("DATA")), (Names{"DATA"}));
}

TEST_F(FindTest, DrivesAndDirectoriesInThePattern) {
    ASSERT_TRUE(root.mkdir("flags") && root.write("flags/go.sem") && root.write("top.sem"));
    const struct {
        const char* pattern;
        Names names;
    } cases[] = {
        {"Q:\\FLAGS\\*.SEM", {"GO.SEM"}},
        {"q:/Flags/GO.SEM", {"GO.SEM"}},
        {"Q:*.SEM", {"TOP.SEM"}},
        {"Q:\\*.SEM", {"TOP.SEM"}},
        {"Q:\\FLAGS\\\\*.SEM", {"GO.SEM"}},
        {"R:\\FLAGS\\*.SEM", {}},  // no directory for drive R
        {"Q:\\NOFLAGS\\*.SEM", {}},
        {"Q:\\TOP.SEM\\*.*", {}},  // a file on the way
        {"Q:\\FLAGS\\", {}},       // no name part
        {"Q:", {}},
        {"Q:\\FLAGS\\.", {}},
        {"", {}},
    };
    // An empty set of names also marks the patterns whose first call must fail with code 2. A
    // missing drive, a missing directory, a file used as a directory and a pattern without a
    // usable name part all look the same to the caller: nothing was found.
    for (const auto& c : cases) {
        int r = 0;
        EXPECT_EQ(find_all(c.pattern, &r), c.names) << c.pattern;
        if (c.names.empty()) {
            EXPECT_EQ(r, -1) << c.pattern;
            EXPECT_EQ(dos_error_number, 2) << c.pattern;
        }
    }
    // Letter case is ignored in the directories of a host path too: FLAGS leads to flags without a
    // drive letter.
    EXPECT_EQ(find_all(root.path() + "/FLAGS/*.sem"), (Names{"GO.SEM"}));
}

TEST_F(FindTest, UnreadableDirectoryIsNoMatch) {
    // The superuser can read a directory whatever its mode bits say, so the search would succeed
    // there.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
    ASSERT_TRUE(root.mkdir("locked") && root.write("locked/a.sem"));
    ASSERT_EQ(chmod((root / "locked").c_str(), 0), 0);
    int r = 0;
    EXPECT_EQ(find_all(in("locked/*.SEM"), &r), Names{});
    EXPECT_EQ(r, -1);
    EXPECT_EQ(dos_error_number, 2);
    // Gives the owner access again, so that the directory can be emptied when the scratch
    // directory is cleared. The checks above are EXPECTs, which do not leave the test early, so
    // this line is reached even when one of them fails.
    chmod((root / "locked").c_str(), 0755);
}

class FindStampTest : public FindTest {
  protected:
    // A time zone with summer time.
    scratch::TimeZone zone{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

// The stamp is the local clock reading counted as if it were UTC, rounded down to an even second.
// For 14:05:09 UTC in June, local time is 16:05:09 and the stamp reads 16:05:08, hence + 7200 - 1.
// A file time of 1000 seconds after 1970 is raised to 315532800, the start of 1980.
TEST_F(FindStampTest, LastWriteInLocalTimeAtTwoSeconds) {
    const struct {
        time_t utc;
        uint32_t program;  // local time counted as UTC
    } cases[] = {
        {1750341909, 1750341909 + 7200 - 1},  // 2025-06-19 14:05:09 UTC, summer: +2 h, odd second down
        {1736946000, 1736946000 + 3600},      // 2025-01-15 13:00:00 UTC, winter: +1 h
        {1000, 315532800},                    // before 1980: the first DOS time stamp
    };
    ASSERT_TRUE(root.write("stamp.sem", "12345"));
    for (const auto& c : cases) {
        ASSERT_TRUE(set_mtime(root / "stamp.sem", c.utc));
        // Once through the directory listing and once through the direct lookup: both must give
        // the same stamp and size.
        for (const char* pattern : {"*.SEM", "STAMP.SEM"}) {
            DosFindData f;
            ASSERT_EQ(dos_find_first(in(pattern).c_str(), &f), 0);
            EXPECT_EQ(f.time, c.program) << c.utc << " " << pattern;
            EXPECT_EQ(f.size, 5u);
            dos_find_close(&f);
        }
    }
}

// Gives the deletion tests a suite name of their own on the same fixture.
class DeleteTest : public FindTest {};

// ---- names a DOS path would split ----

TEST_F(FindTest, HostNamesADosPathWouldSplitAreNeverReported) {
    // Written back into a path, each of these would name another file: the
    // first one, beside the directory FDXIT1., a file two directories up.
    ASSERT_TRUE(root.mkdir("FDXIT1.") && root.write("FDXIT1.\\..\\..\\victim") && root.write("FDXIT1.5\\x") &&
                root.write("IN\\..\\REPORT.SEM") && root.write("a:b.sem") && root.write("A:B.SEM") &&
                root.write("FDXIT1.7"));
    // The host accepts backslashes and colons as ordinary characters of a file name, so each odd
    // name written above is one entry in one directory. Of the files, only FDXIT1.7 can be put
    // back into a DOS path unchanged. It answers to `*.*` but not to `*`, which asks for names
    // without an extension.
    const struct {
        const char* pattern;
        Names names;
    } cases[] = {
        {"FDXIT1.*", {"FDXIT1.7"}}, {"*.SEM", {}},   {"*", {}},
        {"*.*", {"FDXIT1.7"}},      {"A:B.SEM", {}},  // exists as written: the direct way refuses it too
        {"FDXIT1.5\\X", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(find_all(in(c.pattern)), c.names) << c.pattern;
}

// ---- the entry found ----

TEST_F(FindTest, FoundEntryIsTheHostsSpellingInTheDirectorySearched) {
    ASSERT_TRUE(root.mkdir("flags") && root.write("flags/go.sem") && root.write("Done.Flg") &&
                root.write("Long.Name.sem"));
    // `name` is what the DOS program sees, while `host_name` and `directory` carry the spelling on
    // disk. For Q:\FLAGS\*.SEM these are GO.SEM, go.sem and the path ending in flags.
    // Long.Name.sem does not fit the 8.3 form, so its two names are equal.
    const struct {
        std::string pattern;
        const char* name;
        const char* host_name;
        std::string directory;
    } cases[] = {
        {"Q:\\FLAGS\\*.SEM", "GO.SEM", "go.sem", root / "flags"},
        {"Q:\\flags\\GO.SEM", "GO.SEM", "go.sem", root / "flags"},
        {in("DONE.FLG"), "DONE.FLG", "Done.Flg", root.path()},
        {in("Done.Flg"), "DONE.FLG", "Done.Flg", root.path()},  // the direct way
        {in("long.name.*"), "Long.Name.sem", "Long.Name.sem", root.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        DosFindData f;
        ASSERT_EQ(dos_find_first(c.pattern.c_str(), &f), 0);
        EXPECT_STREQ(f.name, c.name);
        EXPECT_STREQ(f.found.name, c.host_name);
        EXPECT_EQ(std::string(f.found.directory), c.directory);
        // The entry also records device and inode of the directory searched. They identify the
        // directory itself, so another one made later under the same path can be told apart, which
        // the deletion test below relies on.
        struct stat st;
        ASSERT_EQ(stat(c.directory.c_str(), &st), 0);
        EXPECT_EQ(f.found.directory_device, st.st_dev);
        EXPECT_EQ(f.found.directory_inode, st.st_ino);
        dos_find_close(&f);
    }
}

// Uses lstat, so a link counts as present by itself, whatever has become of its target.
bool present(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Names a take left behind in `dir` and its directories below.
std::vector<std::string> taken_names(const std::string& dir) {
    // Walks the tree and collects each entry whose name starts with `.tarvik-taken`. A directory
    // that cannot be opened contributes nothing and raises no error.
    std::vector<std::string> left;
    DIR* d = opendir(dir.c_str());
    if (!d) return left;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // Without this the walk would descend into the same directory, or climb out of it, without
        // end.
        if (name == "." || name == "..") continue;
        if (name.rfind(".tarvik-taken", 0) == 0) left.push_back(dir + "/" + name);
        struct stat st;
        // lstat does not follow links, so a link to a directory is not entered and the walk stays
        // below `dir`.
        if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            const auto below = taken_names(dir + "/" + name);
            left.insert(left.end(), below.begin(), below.end());
        }
    }
    closedir(d);
    return left;
}

TEST_F(DeleteTest, DeletingTheEntryFoundRemovesItAndNothingElse) {
    using Step = bool (*)(const scratch::Dir&);
    const struct {
        const char* name;
        Step before;  // the files at the search
        const char* pattern;
        Step after;  // changes between the search and the deletion
        int result;
        int code;
        std::vector<std::string> gone, stay;
    } cases[] = {
        {"beside a directory of its name",
         [](const scratch::Dir& d) { return d.mkdir("FDXIT1.5") && d.write("fdxit1.5"); },
         "FDXIT1.*",
         nullptr,
         0,
         77,
         {"fdxit1.5"},
         {"FDXIT1.5"}},
        {"another letter case",
         [](const scratch::Dir& d) { return d.write("Done.Flg"); },
         "DONE.FLG",
         nullptr,
         0,
         77,
         {"Done.Flg"},
         {}},
        {"write-protected",
         [](const scratch::Dir& d) { return d.write("ro.sem") && chmod((d / "ro.sem").c_str(), 0444) == 0; },
         "RO.SEM",
         nullptr,
         0,
         77,
         {"ro.sem"},
         {}},
        {"a link",
         [](const scratch::Dir& d) { return d.write("target") && symlink("target", (d / "go.sem").c_str()) == 0; },
         "GO.SEM",
         nullptr,
         0,
         77,
         {"go.sem"},
         {"target"}},
        // Names a hidden name can't carry go without a rename.
        {"a name too long to be carried",
         [](const scratch::Dir& d) { return d.write(std::string(216, 'L') + ".sem"); },
         "*.SEM",
         nullptr,
         0,
         77,
         {std::string(216, 'L') + ".sem"},
         {}},
        {"control bytes in its name",
         [](const scratch::Dir& d) { return d.write("FDXIT1.5\x1b[2J"); },
         "FDXIT1.*",
         nullptr,
         0,
         77,
         {"FDXIT1.5\x1b[2J"},
         {}},
        {"taken by someone else",
         [](const scratch::Dir& d) { return d.write("a.sem"); },
         "*.SEM",
         [](const scratch::Dir& d) { return unlink((d / "a.sem").c_str()) == 0; },
         -1,
         2,
         {},
         {}},
        {"replaced by a directory",
         [](const scratch::Dir& d) { return d.write("a.sem"); },
         "*.SEM",
         [](const scratch::Dir& d) { return unlink((d / "a.sem").c_str()) == 0 && d.mkdir("a.sem"); },
         -1,
         5,
         {},
         {"a.sem"}},
        {"replaced by a FIFO",
         [](const scratch::Dir& d) { return d.write("a.sem"); },
         "*.SEM",
         [](const scratch::Dir& d) {
             return unlink((d / "a.sem").c_str()) == 0 && mkfifo((d / "a.sem").c_str(), 0644) == 0;
         },
         -1,
         5,
         {},
         {"a.sem"}},
        {"its directory replaced",
         [](const scratch::Dir& d) { return d.mkdir("in") && d.write("in/a.sem"); },
         "IN\\*.SEM",
         [](const scratch::Dir& d) {
             return rename((d / "in").c_str(), (d / "old").c_str()) == 0 && d.mkdir("in") && d.write("in/a.sem");
         },
         -1,
         2,
         {},
         {"in/a.sem", "old/a.sem"}},
        {"its directory gone",
         [](const scratch::Dir& d) { return d.mkdir("in") && d.write("in/a.sem"); },
         "IN\\*.SEM",
         [](const scratch::Dir& d) { return unlink((d / "in/a.sem").c_str()) == 0 && rmdir((d / "in").c_str()) == 0; },
         -1,
         2,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scratch::Dir d;
        ASSERT_TRUE(d.ok() && c.before(d));
        drive_q.set(d.path());
        DosFindData f;
        ASSERT_EQ(dos_find_first((std::string("Q:\\") + c.pattern).c_str(), &f), 0);
        dos_find_close(&f);
        if (c.after) {
            ASSERT_TRUE(c.after(d));
        }
        dos_error_number = 77;
        EXPECT_EQ(dos_delete_found(&f.found), c.result);
        EXPECT_EQ(dos_error_number, c.code);
        for (const auto& name : c.gone) EXPECT_FALSE(present(d / name)) << name;
        for (const auto& name : c.stay) EXPECT_TRUE(present(d / name)) << name;
        EXPECT_EQ(taken_names(d.path()), std::vector<std::string>{});
    }
    DosFoundEntry none{};
    dos_error_number = 77;
    EXPECT_EQ(dos_delete_found(&none), -1);
    EXPECT_EQ(dos_error_number, 2);
}

// ---- no heap ----

TEST_F(FindTest, SearchAndPathLookupTakeNoHeapMemory) {
    if (!HEAP_WATCH) GTEST_SKIP() << "a sanitizer keeps the heap to itself";
    // The lower-case directory makes the lookup read it for FLAGS.
    ASSERT_TRUE(root.mkdir("flags") && root.write("flags/go.sem") && root.write("flags/setup.fd") &&
                root.write("flags/other.tmp"));
    const time_t t = 0;
    struct tm tm;
    // The first conversion to local time may load the zone data and allocate for it. Done here,
    // that cost is not charged to the search.
    ASSERT_NE(localtime_r(&t, &tm), nullptr);  // the zone is read before the watch starts
    DosFindData f;
    // Fixed arrays hold what the watched part yields, since a std::string could ask for heap
    // memory itself.
    char first[256] = "";
    char host[4096] = "";
    int count = 0;
    heap_requests = 0;
    // From here until the flag is cleared, nothing but the calls under test may run. The results
    // are kept in plain variables and checked afterwards, because the test macros and std::string
    // allocate on their own and would be refused and counted.
    heap_refused = true;
    for (int r = dos_find_first("Q:\\FLAGS\\*.SEM", &f); r == 0; r = dos_find_next(&f))
        if (count++ == 0) std::snprintf(first, sizeof first, "%s", f.name);
    // The watched calls cover three routes: the listing with wildcards above, a name without
    // wildcards here, and the bare path lookup below. FLAGS and SETUP.FD exist only in lower case,
    // so the lookup has to read directories to find them.
    const int direct = dos_find_first("Q:\\flags\\go.sem", &f);
    dos_find_close(&f);
    const int lookup = posix_host_path("Q:\\FLAGS\\SETUP.FD", host, sizeof host);
    heap_refused = false;
    EXPECT_EQ(heap_requests, 0);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(first, "GO.SEM");
    EXPECT_EQ(direct, 0);
    EXPECT_EQ(lookup, 0);
    EXPECT_EQ(std::string(host), root / "flags/setup.fd");
}

}  // namespace

namespace {

// What one search of its own finds: names, host names and stamps, in order.
std::vector<std::string> search_sequence(const std::string& pattern) {
    // A vector and not a set, because the order is part of what gets compared. The loop ends when
    // the search is exhausted, so no close call is needed.
    std::vector<std::string> seen;
    DosFindData f;
    for (int r = dos_find_first(pattern.c_str(), &f); r == 0; r = dos_find_next(&f))
        seen.push_back(std::string(f.name) + "|" + f.found.name + "|" + std::to_string(f.time));
    return seen;
}

}  // namespace

// A scan of a directory for many patterns at once finds, for each pattern,
// exactly what a search of its own would, in the same order.
TEST_F(FindTest, AScanForManyPatternsFindsWhatEachSearchFinds) {
    const char* files[] = {"DONE.FLG",     "done.flg", "Result.7", "RESULT.12",  "job1.rdy",      "JOB22.RDY",
                           "readme",       "FDXIT1",   "fdxit1.5", "FDXIT10.5",  "long name.sem", "a.b.sem",
                           "ABCDEFGH.SEM", "x\\y.sem", "café.sem", ".hidden.sem"};
    for (const char* f : files) ASSERT_TRUE(root.write(f)) << f;
    ASSERT_TRUE(root.mkdir("IN.SEM"));
    ASSERT_TRUE(root.mkdir("DIR"));
    ASSERT_TRUE(root.write("DIR/DONE.FLG"));
    // With wildcards the directory is listed anyway, and the names without
    // them are matched there; without, they are looked up.
    const std::vector<std::string> mixed = {
        "FDXIT1.*",       "DONE.FLG", "*.SEM",    "RESULT.?",  "JOB*.RDY", "*",      "*.*",
        "ABCDEFGHIJ.SEM", "README",   "NONE.FLG", "LONG*.SEM", "?.B.SEM",  "IN.SEM", "CAF?.SEM",
        ".hidden.sem",    "",         "done.FLG", "RESULT.7",  "done.flg",
    };
    const std::vector<std::string> literal = {"DONE.FLG", "README",   "NONE.FLG", "IN.SEM",
                                              "done.FLG", "RESULT.7", "fdxit1.5", "ABCDEFGHIJ.SEM"};
    for (const auto& patterns : {mixed, literal})
        for (const char* directory : {"Q:\\", "Q:", "Q:\\DIR\\"}) {
            SCOPED_TRACE(directory + (": " + patterns[0]));
            DosScan scan;
            ASSERT_EQ(0, dos_scan_open(directory, &scan));
            for (const std::string& p : patterns) ASSERT_GE(dos_scan_add(&scan, p.c_str()), 0);
            std::vector<std::vector<std::string>> got(patterns.size());
            DosScanMatch m;
            while (dos_scan_next(&scan, &m) == 0) {
                EXPECT_GE(dos_scan_match_next(&m, -1), 0);
                DosFoundEntry entry;
                dos_scan_entry(&scan, &m, &entry);
                for (size_t i = 0; i < patterns.size(); ++i)
                    if (dos_scan_match_has(&m, static_cast<unsigned>(i)))
                        got[i].push_back(std::string(m.name) + "|" + entry.name + "|" + std::to_string(m.time));
            }
            dos_scan_close(&scan);
            EXPECT_EQ(scan.state, nullptr);
            for (size_t i = 0; i < patterns.size(); ++i)
                EXPECT_EQ(got[i], search_sequence(std::string(directory) + patterns[i])) << patterns[i];
        }
}

// After a failed open the scan must still be in a defined state: asking for a match gives -1, and
// closing it is allowed. The three cases are a missing directory, a drive without one, and a file
// in the place of a directory.
TEST_F(FindTest, AScanOfNoDirectoryFindsNothing) {
    DosScan scan;
    for (const char* directory : {"Q:\\GONE\\", "R:\\", "Q:\\DONE.FLG\\"}) {
        ASSERT_TRUE(root.write("DONE.FLG"));
        EXPECT_EQ(-1, dos_scan_open(directory, &scan)) << directory;
        DosScanMatch m;
        EXPECT_EQ(-1, dos_scan_next(&scan, &m));
        dos_scan_close(&scan);
    }
}

// A directory found in another letter case is used as found until an open
// finds it gone: then the spelling on disk now is found, for a scan as for
// a search, and a directory left in its old place is never read instead.
TEST_F(FindTest, ADirectoryFoundInAnotherCaseFollowsARenameAndAReplacement) {
    // Opens anew at each call, so each stage of the test goes through the lookup of FLAGS again.
    // The close also runs when the open has failed.
    const auto scanned = [](const char* directory) {
        Names names;
        DosScan scan;
        if (dos_scan_open(directory, &scan) == 0 && dos_scan_add(&scan, "*.SEM") >= 0) {
            DosScanMatch m;
            while (dos_scan_next(&scan, &m) == 0) names.insert(m.name);
        }
        dos_scan_close(&scan);
        return names;
    };
    ASSERT_TRUE(root.mkdir("flags") && root.write("flags/A.SEM"));
    EXPECT_EQ(scanned("Q:\\FLAGS\\"), Names{"A.SEM"});
    EXPECT_EQ(find_all("Q:\\FLAGS\\*.SEM"), Names{"A.SEM"});
    // Renamed to another spelling: found there.
    ASSERT_EQ(0, rename(in("flags").c_str(), in("Flags").c_str()));
    // B.SEM is written after the rename, so finding it shows that the directory is read under its
    // present name.
    ASSERT_TRUE(root.write("Flags/B.SEM"));
    EXPECT_EQ(scanned("Q:\\FLAGS\\"), (Names{"A.SEM", "B.SEM"}));
    EXPECT_EQ(find_all("Q:\\FLAGS\\*.SEM"), (Names{"A.SEM", "B.SEM"}));
    // Gone and made again as written: that one, and nothing of the old one.
    ASSERT_EQ(0, rename(in("Flags").c_str(), in("old").c_str()));
    // The old directory still exists as `old`, with A.SEM and B.SEM in it. A result of C.SEM alone
    // shows that the search follows the path and does not hold on to the directory it found
    // before.
    ASSERT_TRUE(root.mkdir("FLAGS") && root.write("FLAGS/C.SEM"));
    EXPECT_EQ(scanned("Q:\\FLAGS\\"), Names{"C.SEM"});
    EXPECT_EQ(find_all("Q:\\FLAGS\\C.SEM"), Names{"C.SEM"});
    // Gone altogether: nothing.
    ASSERT_EQ(0, rename(in("FLAGS").c_str(), in("older").c_str()));
    // The files live on in `old` and `older`, but no spelling of FLAGS is left, so both ways must
    // come back empty.
    EXPECT_EQ(scanned("Q:\\FLAGS\\"), Names{});
    EXPECT_EQ(find_all("Q:\\FLAGS\\*.SEM"), Names{});
}

// The spelling as written made beside a directory kept in another one, at
// either level of Q:\FD\SEM\ (kept as fd/sem): the next scan and search read
// the directory a first resolution would, and the entry a scan found there
// is the one deleted; the kept directory is read no more.
TEST_F(FindTest, ADirectoryMadeAsWrittenBesideAKeptOneIsScannedAtOnce) {
    const auto scanned = [](const char* directory, DosFoundEntry* last) {
        Names names;
        DosScan scan;
        if (dos_scan_open(directory, &scan) == 0 && dos_scan_add(&scan, "*.SEM") >= 0) {
            DosScanMatch m;
            while (dos_scan_next(&scan, &m) == 0) {
                names.insert(m.name);
                dos_scan_entry(&scan, &m, last);
            }
        }
        dos_scan_close(&scan);
        return names;
    };
    const struct {
        const char* made;  // made with B.SEM in it once fd/sem is kept
        const char* read;  // the directory a scan reads then (nullptr: none)
        Names names;       // what it finds there
    } cases[] = {
        {"fd/Sem", "fd/sem", {"A.SEM"}},  // not as written: the kept one stays
        {"fd/SEM", "fd/SEM", {"B.SEM"}},  // below the kept parent
        {"FD/sem", "FD/sem", {"B.SEM"}},  // the parent as written
        {"FD/SEM", "FD/SEM", {"B.SEM"}},
        {"FD/other", nullptr, {}},  // as a first resolution: no SEM in FD, nothing read
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        // A drive of its own for each case: nothing kept for another applies.
        const std::string drive = "case" + std::to_string(++n);
        const std::string kept = drive + "/fd/sem";
        ASSERT_TRUE(root.mkdir(drive) && root.mkdir(drive + "/fd") && root.mkdir(kept) && root.write(kept + "/A.SEM"));
        drive_q.set(root / drive);
        DosFoundEntry found{};
        ASSERT_EQ(scanned("Q:\\FD\\SEM\\", &found), Names{"A.SEM"});
        ASSERT_EQ(find_all("Q:\\FD\\SEM\\*.SEM"), Names{"A.SEM"});

        const std::string made = drive + "/" + c.made;
        const std::string parent = made.substr(0, made.rfind('/'));
        if (parent != drive + "/fd") {
            ASSERT_TRUE(root.mkdir(parent));
        }
        ASSERT_TRUE(root.mkdir(made) && root.write(made + "/B.SEM"));

        found = DosFoundEntry{};
        EXPECT_EQ(scanned("Q:\\FD\\SEM\\", &found), c.names);
        EXPECT_EQ(find_all("Q:\\FD\\SEM\\*.SEM"), c.names);
        if (!c.read) continue;
        const std::string read = drive + "/" + c.read;
        EXPECT_EQ(std::string(found.directory), root / read);
        ASSERT_EQ(0, dos_delete_found(&found));
        EXPECT_EQ(find_all("Q:\\FD\\SEM\\*.SEM"), Names{});
        // The file in the other directory stays.
        EXPECT_TRUE(present(root / (read == kept ? made + "/B.SEM" : kept + "/A.SEM")));
    }
}
