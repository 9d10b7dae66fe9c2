// What the semaphore watch meets on a POSIX disk: names that differ only in
// letter case, names that hold a DOS separator or control bytes, drives
// mapped to directories (TARVIK_DRIVE_<letter>), and the directory reader's
// listings, counted so that a scan is seen to read each directory once.
#include "semaphores/sem_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/dos_calendar.h"
#include "platform/common/dos_find.h"
#include "platform/dos_time.h"
#include "platform/posix/fs/dir_read.h"
#include "sem_fixture.h"

namespace {

// The names a search of its own finds, in its order.
std::vector<std::string> search_order(const std::string& pattern) {
    std::vector<std::string> names;
    DosFindData f;
    // Both calls give 0 for a name found; the first other value ends the search.
    for (int r = dos_find_first(pattern.c_str(), &f); r == 0; r = dos_find_next(&f)) names.push_back(f.name);
    return names;
}

// ---- names on the disk ----

TEST_F(SemWatchTest, ExitSemaphoreBesideADirectoryOfItsNameIsTaken) {
    // The host keeps the two names apart, while by the DOS rules they are equal. Opening or
    // deleting by the DOS name alone could reach the directory, so the scan has to hold on to the
    // entry it really found.
    ASSERT_TRUE(dir.mkdir("FDXIT1.5") && file("fdxit1.5"));
    FakeExit ended{};
    ASSERT_TRUE(poll(kNoon, &ended));
    EXPECT_EQ(ended.code, 5);
    EXPECT_FALSE(exists("fdxit1.5")) << "the file found is the one deleted";
    EXPECT_TRUE(exists("FDXIT1.5"));
}

// Names that a DOS path would split: taken as written into a path, each
// would delete a file outside the semaphore directory, or could never be
// deleted and would end every start at once.
TEST_F(SemWatchTest, NamesThatWouldNameAnotherFileAreNeverTaken) {
    const struct {
        // It has to exist for the name to lead anywhere: read as a path, IN\..\..\REPORT.SEM goes
        // into sem/IN, up twice, and ends at REPORT.SEM beside sem.
        const char* directory;  // in the semaphore directory, beside the file
        const char* name;
        const char* semaphore;  // a configured one; null: an FD exit semaphore
        const char* victim;     // where the name leads, beside the semaphore directory
    } cases[] = {
        {"FDXIT1.", "FDXIT1.\\..\\..\\victim", nullptr, "victim"},
        {"IN", "IN\\..\\..\\REPORT.SEM", "*.SEM", "REPORT.SEM"},
        {nullptr, "FDXIT1.5\\x", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scratch::Dir top;
        ASSERT_TRUE(top.ok() && top.mkdir("sem"));
        use_semaphore_dir(top / "sem/");
        next_row();
        if (c.semaphore) {
            ExitEntry& e = add(c.semaphore);
            e.errorlevel = 30;
            e.deletesemaphore = 1;
        }
        if (c.directory) {
            ASSERT_TRUE(top.mkdir(std::string("sem/") + c.directory));
        }
        ASSERT_TRUE(top.write(std::string("sem/") + c.name));
        if (c.victim) {
            ASSERT_TRUE(top.write(c.victim));
        }
        // Three scans, each followed by a due check, so a name passed over by the first scan must
        // not be scheduled or taken by a later one either.
        for (uint32_t t = kNoon; t <= kNoon + 20; t += 10) {
            EXPECT_FALSE(poll(t)) << out();
            EXPECT_FALSE(fire(t)) << out();
        }
        EXPECT_EQ(pending_exit.due, kNothing);
        EXPECT_EQ(out(), "");
        EXPECT_EQ(access((top / "sem/" + c.name).c_str(), F_OK), 0);
        if (c.victim) {
            EXPECT_EQ(access((top / c.victim).c_str(), F_OK), 0) << "deleted outside the semaphore directory";
        }
    }
}

// A name on the disk may hold any byte but '/' and NUL. Shown as it is, an escape sequence could
// change the screen, and a newline could make the rest of the name look like a line of the
// program's own. Control bytes and 0x7f therefore appear as '?', while the bytes of UTF-8 letters
// pass. The file is still deleted under its real name.
TEST_F(SemWatchTest, NamesAreShownWithControlBytesReplaced) {
    const struct {
        const char* name;
        const char* semaphore;  // null: an FD exit semaphore
        std::string shown;
    } cases[] = {
        {"\x1b]0;owned\x07\x1b[2JX.SEM", "*.SEM",
         line("Semaphore ?]0;owned??[2JX.SEM found, errorlevel 3, at 250619 12:00:00") + "\r12:00:00  " +
             line("Semaphore " + dir.path() + "/?]0;owned??[2JX.SEM, exiting with errorlevel 3")},
        {"FDXIT1.5\nEvent 3, exiting with errorlevel 99", nullptr,
         line("Semaphore FDXIT1.5?Event 3, exiting with errorlevel 99, exiting with errorlevel 5")},
        {"tab\there\x7f.sem", "*.SEM",
         line("Semaphore tab?here?.sem found, errorlevel 3, at 250619 12:00:00") + "\r12:00:00  " +
             line("Semaphore " + dir.path() + "/tab?here?.sem, exiting with errorlevel 3")},
        {"gr\xc3\xbcn.sem", "*.SEM",
         line("Semaphore gr\xc3\xbcn.sem found, errorlevel 3, at 250619 12:00:00") + "\r12:00:00  " +
             line("Semaphore " + dir.path() + "/gr\xc3\xbcn.sem, exiting with errorlevel 3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        next_row();
        if (c.semaphore) {
            ExitEntry& e = add(c.semaphore);
            e.errorlevel = 3;
            e.deletesemaphore = 1;
        }
        ASSERT_TRUE(file(c.name));
        FakeExit ended{};
        // An FD exit semaphore ends the program in the poll itself; a configured one is only
        // scheduled there and needs the due check to end it.
        if (!poll(kNoon, &ended)) {
            EXPECT_TRUE(fire(kNoon, &ended));
        }
        EXPECT_EQ(out(), c.shown);
        EXPECT_FALSE(exists(c.name));
    }
}

TEST_F(SemWatchTest, WhereNamesAreSearchedAndTheFullPath) {
    scratch::Env drive_q{"TARVIK_DRIVE_Q"};
    scratch::Dir q;
    ASSERT_TRUE(q.ok() && q.mkdir("flags"));
    drive_q.set(q.path());
    ASSERT_TRUE(file("GO.SEM") && file("flags/go.sem", 0, &q) && file("top.sem", 0, &q));
    ASSERT_TRUE(file("A.SEM", 0, &elsewhere));  // the current directory
    ASSERT_TRUE(dir.mkdir("sub") && file("sub/in.sem"));
    const struct {
        std::string semaphore;
        std::string path;
        const scratch::Dir* where;
        std::string host_name;
    } cases[] = {
        {"*.SEM", dir.path() + "/GO.SEM", &dir, "GO.SEM"},
        {"Q:\\FLAGS\\*.SEM", "Q:\\FLAGS\\GO.SEM", &q, "flags/go.sem"},
        {"Q:*.SEM", "Q:TOP.SEM", &q, "top.sem"},
        {dir.path() + "/SUB/*.SEM", dir.path() + "/SUB/IN.SEM", &dir, "sub/in.sem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.semaphore);
        next_row();
        ExitEntry& e = add(c.semaphore.c_str());
        e.errorlevel = 1;
        e.deletesemaphore = 1;
        EXPECT_FALSE(poll(kNoon));
        EXPECT_EQ(std::string(scheduled_semaphore.path), c.path);
        ASSERT_TRUE(fire(kNoon));
        EXPECT_FALSE(exists(c.host_name, c.where)) << "deleted through the full path";
    }
    EXPECT_TRUE(exists("A.SEM", &elsewhere));
}

// A directory named in another letter case than on the disk is found by a
// listing of its parent; one that is not there costs that listing only
// until the parent is seen not to change, then a single look a scan. Made,
// it is found by the next scan.
TEST_F(SemWatchTest, AMissingDirectoryCostsNoListingOnceSettled) {
    const std::string parent = elsewhere.path() + "/PARENT";
    ASSERT_TRUE(elsewhere.mkdir("PARENT"));
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(elsewhere.write("PARENT/F" + std::to_string(i)));
    ExitEntry& e = add((parent + "/SEM/EXIT.FLG").c_str());
    e.errorlevel = 30;
    // The parent's last change well before the looks: a change within its
    // times' grain would not show.
    sleep(3);
    unsigned long listings[4];
    for (unsigned long& n : listings) {
        const unsigned long before = dir_read_listings();
        fake::host.now += 10;
        ASSERT_FALSE(poll(fake::host.now));
        n = dir_read_listings() - before;
    }
    // The semaphore directory is listed at every scan (FDXIT1.*).
    EXPECT_EQ(listings[0], 2u) << "the parent is listed to find SEM in another case";
    EXPECT_EQ(listings[2], 1u) << "the semaphore directory only";
    EXPECT_EQ(listings[3], 1u);
    EXPECT_EQ(out(), "");
    ASSERT_TRUE(elsewhere.mkdir("PARENT/sem") && elsewhere.write("PARENT/sem/exit.flg"));
    fake::host.now += 10;
    ASSERT_FALSE(poll(fake::host.now));
    EXPECT_NE(out().find("Semaphore EXIT.FLG found, errorlevel 30"), std::string::npos) << out();
}

// ---- One directory read per scan: the decisions stay those of a search per name ----

TEST_F(SemWatchTest, EveryEarlierFileIsScheduledInTheOrderOfTheSearch) {
    // Each file found is older than the one before it, so with /sincetime
    // each one moves the exit earlier. Up to 64 of them a scan keeps from
    // its one listing; an entry that finds more is searched again on its
    // own, to the same decisions.
    const struct {
        unsigned files;
        unsigned long listings;  // of the directory in the scan
    } cases[] = {{9, 1}, {64, 1}, {70, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        next_row();
        const std::string prefix = "J" + std::to_string(c.files) + "X";  // each row its own files
        for (unsigned i = 0; i < c.files; ++i) ASSERT_TRUE(file(prefix + std::to_string(i) + ".RDY"));
        const std::vector<std::string> order = search_order(dir.path() + "/" + prefix + "*.RDY");
        ASSERT_EQ(order.size(), c.files);
        for (size_t i = 0; i < order.size(); ++i)
            ASSERT_TRUE(file(order[i], kNoon - 3600 - 60 * static_cast<uint32_t>(i)));
        ExitEntry& e = add((prefix + "*.RDY").c_str());
        e.errorlevel = 7;
        e.sincetime = 7200;

        const unsigned long before = dir_read_listings();
        EXPECT_FALSE(poll(kNoon));
        EXPECT_EQ(dir_read_listings() - before, c.listings);
        std::string expected;
        for (size_t i = 0; i < order.size(); ++i) {
            DosTm tm;
            dos_time_split(kNoon + 3600 - 60 * static_cast<uint32_t>(i), &tm);
            char text[128];
            std::snprintf(text, sizeof text, "Semaphore %s found, errorlevel 7, at %02d%02d%02d %02d:%02d:00",
                          order[i].c_str(), tm.year % 100, tm.mon + 1, tm.mday, tm.hour, tm.min);
            expected += line(text) + "\r12:00:00  ";
        }
        EXPECT_EQ(out(), expected);
        EXPECT_EQ(pending_exit.due, kNoon + 3600 - 60 * (c.files - 1));
    }
}

// A hundred entries, names and patterns, bare and with the directory, with
// and without ifnotexist: the semaphore directory is listed once a scan,
// and the decisions are those of a search of each entry's own.
TEST_F(SemWatchTest, AHundredEntriesListTheDirectoryOnceAScan) {
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(file("OTHER" + std::to_string(i) + ".TMP"));
    for (int i = 0; i < 100; ++i) {
        const std::string n = std::to_string(i);
        std::string name;
        switch (i % 4) {
        case 0: name = "DONE" + n + ".FLG"; break;
        case 1: name = "JOB" + n + "-*.RDY"; break;
        case 2: name = dir.path() + "/RESULT" + n + ".?"; break;
        default: name = "OUTBOUND-READY-" + n + "-*.FLAG"; break;
        }
        ExitEntry& e = add(name.c_str());
        e.errorlevel = static_cast<int16_t>(100 + i);
        e.waittime = 1000 - i;
        if (i % 10 == 3) std::snprintf(e.ifnotexist, sizeof e.ifnotexist, "HOLD%d.FLG", i);
    }
    EXPECT_FALSE(poll(kNoon));
    EXPECT_EQ(out(), "");
    // Found next time: the entries 96 to 99 (one of each kind), each earlier.
    ASSERT_TRUE(file("DONE96.FLG") && file("job97-x.rdy") && file("RESULT98.7") && file("outbound-ready-99-a.flag"));
    ASSERT_TRUE(file("HOLD93.FLG") && file("DONE92.FLG"));  // 92 found; 93 held
    const unsigned long before = dir_read_listings();
    EXPECT_FALSE(poll(kNoon + 10));
    EXPECT_EQ(dir_read_listings() - before, 1u) << "listings of the semaphore directory in one scan";
    EXPECT_EQ(count(out(), " found, errorlevel "), 5u);
    EXPECT_LT(out().find("DONE92.FLG found"), out().find("DONE96.FLG found"));
    EXPECT_NE(out().find("Semaphore outbound-ready-99-a.flag found, errorlevel 199"), std::string::npos) << out();
    EXPECT_EQ(pending_exit.due, kNoon + 10 + 1000 - 99);
    EXPECT_EQ(pending_exit.errorlevel, 199);
    const unsigned long later = dir_read_listings();
    EXPECT_FALSE(poll(kNoon + 20));
    EXPECT_EQ(dir_read_listings() - later, 1u);
}

}  // namespace
