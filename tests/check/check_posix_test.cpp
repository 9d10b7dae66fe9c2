// tarvik --check against the waiting program, in FD systems whose drive C:
// is a directory (TARVIK_DRIVE_C, which stands for a drive on POSIX hosts
// only): the places it looks in, the schedule of the coming days and the
// reasons it reports (its warnings: check_warnings_test.cpp).
#include "check/check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "console/exit_codes.h"
#include "events/load_events.h"
#include "events/next_choice.h"
#include "events/pending_exit.h"
#include "fakes/fake_host.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "fixtures/event_writer.h"
#include "fixtures/setup_writer.h"
#include "main/fire_due.h"
#include "main/startup.h"
#include "main/version.h"
#include "platform/common/dos_calendar.h"
#include "platform/common/taken_name.h"
#include "platform/dos_file.h"
#include "platform/host_take.h"
#include "platform/posix/fs/disk_of.h"
#include "semaphores/sem_watch.h"
#include "settings/key_entry.h"
#include "settings/settings.h"
#include "support/local_time.h"
#include "support/module_state.h"
#include "support/scratch_dir.h"

namespace {

// Marks for event records: the day the fake clock stands on, the day after it, and one far beyond
// the simulated week.
const uint16_t THU_19 = event_packed_date(2025, 6, 19);
const uint16_t FRI_20 = event_packed_date(2025, 6, 20);
const uint16_t MAR_01 = event_packed_date(2026, 3, 1);

// A file that can't be opened reads as empty, so a comparison with "x" also shows that the file is
// still there.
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

// --- A scratch FD system ----------------------------------------------------

class CheckWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        ASSERT_TRUE(root.ok());
        ASSERT_TRUE(root.mkdir("fd") && root.mkdir("work") && root.mkdir("bin"));
        // Drive C: is the scratch root, so C:\FD in a setup or in the FD variable means the
        // directory fd made above.
        drive_c.set(root.path());
        fd.set("C:\\FD");
        task.set("1");
        video.set("DOS");
        task_number_reset();
        // The search's second place is a plain SETUP.FD without a directory. Changing to work
        // keeps it from finding a file outside the scratch tree.
        ASSERT_TRUE(cwd.change(root / "work"));
        // The directories, the exit list, the watch and the pending exit are globals that outlive
        // a test. They are emptied here so that a test doesn't start with what an earlier one in
        // the same process left.
        system_dir[0] = semaphore_dir[0] = '\0';
        settings_clear();
        sem_reset();
        pending_exit_reset();
        event_file[0] = '\0';
        // The settings file's name comes from this path: its last component has no extension, so
        // ".CFG" is appended. That is the file write_settings writes.
        program = root / "bin/tarvik";
        ASSERT_TRUE(root.write("bin/tarvik", "program"));
        fake::host.program_path = program.c_str();
        // A Thursday afternoon. Against this clock an event at 14:00 is overdue and one at 16:00
        // still lies ahead, which the tests below rely on.
        fake::host.now = at(2025, 6, 19, 14, 29, 55);
    }
    void TearDown() override {
        settings_clear();
        task_number_reset();
    }

    void write_setup(const char* where = "fd/SETUP.FD") {
        // A failed ASSERT in a helper leaves the helper, not the test that called it; the test
        // then goes on without the file.
        ASSERT_EQ(0, setup_file_write((root / where).c_str(), setup_fields("C:\\FD\\")));
    }
    void write_events(const char* name, const std::vector<EventRecord>& records) {
        ASSERT_EQ(0, event_file_write((root / (std::string("fd/") + name)).c_str(), records.data(), records.size()));
    }
    void write_settings(const std::string& text) { ASSERT_TRUE(root.write("bin/tarvik.CFG", text)); }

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
    // A place the search is expected to have tried, in order: the path as the search spells it,
    // whether it came from the FD variable, and the error of opening it. 0 means opened, 2 means
    // that no file was there.
    std::string path;
    bool through_fd;
    int error;
};

class CheckPlaces : public CheckWorld {};

TEST_F(CheckPlaces, TheSearchOfTheSystemFile) {
    // This makes FD 78 characters long. The search refuses it before trying a path behind it, so
    // the current directory is the one place listed.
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
        // Both files go before each row, so that a row finds just the ones it asks for and not
        // those of the row before.
        remove((root / "fd/SETUP.FD").c_str());
        remove((root / "work/SETUP.FD").c_str());
        if (c.in_fd) write_setup("fd/SETUP.FD");
        if (c.in_work) write_setup("work/SETUP.FD");
        if (c.fd)
            fd.set(c.fd);
        else
            fd.unset();
        FdSetupSearch search;
        FdSetup* setup = fd_setup_find(&search);
        // A setup is returned exactly when the search ends with FD_SETUP_READ; the other outcomes
        // must give null.
        EXPECT_EQ(c.failure == FD_SETUP_READ, setup != nullptr) << c.why;
        fd_ctl_free(setup);
        EXPECT_EQ(c.use, search.fd_use) << c.why;
        EXPECT_EQ(c.failure, search.failure) << c.why;
        // The count must match before the loop, which uses the search's count to index the row's
        // expected places.
        ASSERT_EQ(static_cast<int>(c.places.size()), search.places) << c.why;
        for (int i = 0; i < search.places; ++i) {
            EXPECT_EQ(c.places[i].path, search.place[i].path) << c.why;
            EXPECT_EQ(c.places[i].through_fd, search.place[i].through_fd) << c.why;
            EXPECT_EQ(c.places[i].error, search.place[i].error) << c.why;
        }
    }
    EXPECT_EQ("", fake::host.all_bytes) << "the search writes nothing";
}

TEST_F(CheckPlaces, AHeldOrBrokenSystemFileEndsTheSearchWhereItIs) {
    // Both places hold a good file at first, so a search that went on past the first one would
    // succeed and be noticed. A missing file moves the search on, as the test above shows; a held
    // or damaged one must not.
    write_setup("fd/SETUP.FD");
    write_setup("work/SETUP.FD");
    const int holder = dos_open((root / "fd/SETUP.FD").c_str(), DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL);
    ASSERT_GE(holder, 0);
    FdSetupSearch search;
    EXPECT_EQ(nullptr, fd_setup_find(&search));
    // Closed before the checks that could leave the test, so that a failure doesn't keep the file
    // held.
    dos_close(holder);
    ASSERT_EQ(1, search.places);
    EXPECT_EQ(5, search.place[0].error);
    EXPECT_EQ(FD_SETUP_NOT_OPENED, search.failure);

    SetupFields broken = setup_fields("C:\\FD\\");
    // The file can be opened but its contents are refused: the place shows error 0, and the reason
    // is in the search's failure and text.
    broken.revision = 0x0101;
    ASSERT_EQ(0, setup_file_write((root / "fd/SETUP.FD").c_str(), broken));
    EXPECT_EQ(nullptr, fd_setup_find(&search));
    EXPECT_EQ(FD_SETUP_INVALID, search.failure);
    EXPECT_STREQ("System file revision level mismatch", search.reason);
    EXPECT_EQ(0, search.place[0].error);
}

TEST_F(CheckPlaces, TheEventFileOfTheTaskElseTheFallback) {
    // The event file is looked for behind system_dir. It is set by hand, with its separator,
    // because no system file is read in this test.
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
        // Opening with all sharing denied makes the search meet error 5 instead of 2. The fallback
        // exists in that row too, yet must not be tried: running another file's events because the
        // task's own is busy would be wrong.
        const int holder = c.held ? dos_open(own.c_str(), DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL) : -1;
        EventFileSearch search;
        const int h = event_file_open(&search);
        // Both handles are given back before the checks, since a failing ASSERT would skip code
        // after it and the next row removes and rewrites these files.
        if (holder >= 0) dos_close(holder);
        if (h >= 0) dos_close(h);
        EXPECT_EQ(c.failure == EVENT_FILE_OPENED, h >= 0) << c.why;
        EXPECT_EQ(c.failure, search.failure) << c.why;
        ASSERT_EQ(c.tried, search.tried) << c.why;
        for (int i = 0; i < c.tried; ++i) EXPECT_EQ(c.errors[i], search.error[i]) << c.why << " " << i;
        // event_file keeps the name tried last: the task's own after one try, the fallback after
        // two, also when neither could be opened.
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
        // Taken before the simulation, to show that it leaves the marks in the event file alone.
        // The replay below does change them and so has to come second.
        const std::string before = read_bytes(root / "fd/EVENT1.FD");

        EventFileSearch search;
        const int h = event_file_open(&search);
        ASSERT_GE(h, 0) << why;
        ScheduledRun runs[SCHEDULE_MAX];
        // Starts as true so that the expected false must have been written by the call.
        bool more = true;
        const int n = event_schedule(h, now, until, runs, SCHEDULE_MAX, &more);
        dos_close(h);
        EXPECT_FALSE(more) << why;
        EXPECT_EQ(before, read_bytes(root / "fd/EVENT1.FD")) << why << ": the simulation wrote to the file";

        // The replay starts from the same moment and the same unmarked file as the simulation did.
        fake::host.now = now;
        for (int i = 0;; ++i) {
            ASSERT_TRUE(load_events());
            // An exit whose time has passed fires at the current time, one still ahead at its own:
            // due 09:00 at 10:00 fires at 10:00. That is why `due` and `fired` are compared
            // separately.
            const uint32_t fires = pending_exit.due > fake::host.now ? pending_exit.due : fake::host.now;
            // The replay ends when no event is pending or the next would fire at `until` or later,
            // so `until` itself is outside the span. The number of firings so far must then equal
            // the simulated count.
            if (pending_exit.event < 0 || fires >= until) {
                EXPECT_EQ(n, i) << why << ": the waiting program runs no more before the end";
                break;
            }
            // Stops before runs[i] is read beyond the entries that the simulation filled.
            ASSERT_LT(i, n) << why << ": the waiting program runs record " << pending_exit.event << " at " << fires
                            << " beyond the simulation";
            EXPECT_EQ(runs[i].due, pending_exit.due) << why << " #" << i;
            EXPECT_EQ(runs[i].fired, fires) << why << " #" << i;
            EXPECT_EQ(runs[i].event, pending_exit.event) << why << " #" << i;
            EXPECT_EQ(runs[i].errorlevel, pending_exit.errorlevel) << why << " #" << i;
            // The clock moves to the moment of firing, and the firing marks the event file. The
            // next pass loads the file again, as a restarted program would, and has to find the
            // following occurrence.
            fake::host.now = fires;
            EXPECT_EQ(exit_code_of([fires] { fire_due(fires); }), runs[i].errorlevel) << why;
        }
    }
};

TEST_F(CheckCalendar, TheSimulationRunsWhatTheWaitingProgramRuns) {
    const uint32_t thu = at(2025, 6, 19, 10, 0);
    const uint32_t week = 7 * 86400;
    const uint8_t ALL = EVENT_EVERY_DAY;
    // The span runs from Thursday 10:00 to the next Thursday 10:00, so 14:30 falls into it seven
    // times.
    compare("daily", {event_exit(ALL, ' ', 14, 30, 40)}, thu, thu + week);
    compare("weekdays and an offset",
            {event_exit(ALL, ' ', 14, 30, 40), event_offset(1, 30),
             event_exit(EVENT_MON | EVENT_WED | EVENT_FRI, '-', 2, 0, 50), event_exit(EVENT_SUN, '+', 23, 30, 60)},
            thu, thu + week);
    // At 10:00 the 09:00 exit is overdue. The two records at 12:00 share their time, so comparing
    // record numbers and errorlevels checks which of them goes first.
    compare("missed today, fires at once, then a tie of two records",
            {event_exit(ALL, ' ', 9, 0, 41), event_exit(ALL, ' ', 12, 0, 42), event_exit(ALL, ' ', 12, 0, 43)}, thu,
            thu + week);
    // 24:00 on Wednesday and 00:00 on Thursday are the same instant, written as two different
    // records; the simulation and the program must agree on their order and their days.
    compare("24:00 every night", {event_exit(ALL, ' ', 24, 0, 44), event_exit(EVENT_THU, ' ', 0, 0, 45)}, thu,
            thu + week);
    // The three records differ in mark and errorlevel alone, so the errorlevel of a run tells
    // which mark let it through.
    compare("marked today, tomorrow and far ahead",
            {event_exit(ALL, ' ', 16, 0, 46, THU_19), event_exit(ALL, ' ', 16, 0, 47, FRI_20),
             event_exit(ALL, ' ', 16, 0, 48, MAR_01)},
            thu, thu + week);
    // Starts on a Saturday ten minutes before midnight, so that the change of day, and of the
    // weekday that a record's mask is tested against, comes at once.
    compare("an offset past midnight, signs both ways",
            {event_offset(23, 0), event_exit(ALL, '+', 2, 0, 51), event_exit(ALL, '-', 0, 30, 52),
             event_exit(EVENT_SAT | EVENT_SUN, '+', 1, 0, 53)},
            at(2025, 6, 21, 23, 50), at(2025, 6, 21, 23, 50) + week);
    // An exit without a day and a lone offset record: both sides must end with no occurrence.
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
    // Starts as false, so the true expected below has to come from the call.
    bool more = false;
    const uint32_t now = at(2025, 6, 19, 10, 0);
    EXPECT_EQ(3, event_schedule(h, now, now + 7 * 86400, runs, 3, &more));
    EXPECT_TRUE(more);
    // 08:00 has passed: it fires at once, then 14:30, then 08:00 tomorrow.
    EXPECT_EQ(1, runs[0].event);
    EXPECT_EQ(at(2025, 6, 19, 8, 0), runs[0].due);
    EXPECT_EQ(now, runs[0].fired);
    EXPECT_EQ(0, runs[1].event);
    EXPECT_EQ(at(2025, 6, 20, 8, 0), runs[2].due);
    // The end is not part of the span: stopping at 08:00 tomorrow leaves out the exit due then.
    // Two runs remain, and with nothing cut off `more` goes back to false although the array has a
    // free slot.
    EXPECT_EQ(2, event_schedule(h, now, at(2025, 6, 20, 8, 0), runs, 3, &more));
    EXPECT_FALSE(more);
    dos_close(h);
}

// --- The whole check: its reasons are the waiting program's -------------------

class CheckRun : public CheckWorld {
  protected:
    // Runs the check; its exit code, its report in `report`.
    int check() {
        fake::host.stdout_bytes.clear();
        // Reading the settings appends to exit_list, so a second run in the same test would
        // otherwise see the entries of the first one as well.
        settings_clear();
        const int code = exit_code_of([this] { tarvik_check(program.c_str()); });
        // Copied out, because the next run empties the captured output.
        report = fake::host.stdout_bytes;
        close_reservation();
        return code;
    }
    // The start-up's reservation holds handles to the program's file for the
    // rest of the process; a test gives them back, so that the tests after it
    // in the same process find the handle table as it was.
    void close_reservation() {
        // The numbers of the reserved handles are not known here, so each of the 256 is asked
        // whether it refers to the program's file.
        for (int h = 0; h < 256; ++h)
            if (dos_same_file(h, program.c_str()) == 1) dos_close(h);
    }
    // Runs the waiting program until it ends; its exit code, and its first
    // line after the banner in `said` (without the line end).
    int run_waiting() {
        fake::host.stdout_bytes.clear();
        settings_clear();
        task_number_reset();
        const int code = exit_code_of([this] { tarvik_run(program.c_str()); });
        close_reservation();
        const std::string out = fake::host.stdout_bytes;
        // Lines in this output end in CR CR LF, and the banner is matched with them. The check's
        // report uses plain LF, which is why `item` looks for that.
        const std::string banner = std::string("\r\r\nTarvik ") + TARVIK_VERSION + " - Task 1\r\r\n\r\r\n";
        EXPECT_EQ(0u, out.find(banner));
        // Takes the text between the banner and the next line end. Without a further line end the
        // length becomes huge, and substr then takes the rest of the output.
        said = out.substr(banner.size(), out.find("\r\r\n", banner.size()) - banner.size());
        return code;
    }
    // The value of the report's line with that label.
    std::string item(const std::string& label) const {
        const std::string head = "  " + label + ":";
        // The line feed in front ties the label to the start of a line, so the same words inside
        // another line don't match. The first such line counts, and "(none)" stands for a label
        // that isn't there.
        const size_t at_line = report.find("\n" + head);
        if (at_line == std::string::npos) return "(none)";
        size_t from = at_line + 1 + head.size();
        while (from < report.size() && report[from] == ' ') ++from;
        return report.substr(from, report.find('\n', from) - from);
    }

    std::string report;
    std::string said;
};

TEST_F(CheckRun, EachFailureIsReportedWithTheWaitingProgramsReasonAndCode) {
    // Longer than the watch can search, both as a bare semaphore name and as a directory in an
    // ifnotexist path.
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
    // A row breaks one thing and keeps the rest valid, so the failure can come from that one
    // alone. A refused settings line ends with code 1, a missing file with code 2. "/s=1" is
    // ambiguous because more than one switch name begins with s, as /sem and /scan in the other
    // rows show.
    for (const auto& c : cases) {
        remove((root / "bin/tarvik.CFG").c_str());
        remove((root / "fd/SETUP.FD").c_str());
        remove((root / "fd/EVENT1.FD").c_str());
        if (c.settings) write_settings(c.lines);
        if (c.setup) write_setup();
        // Due at 16:00, after the fake clock, so that the event doesn't end the waiting program
        // before the failure under test does.
        if (c.events) write_events("EVENT1.FD", {event_exit(EVENT_EVERY_DAY, ' ', 16, 0, 40)});
        EXPECT_EQ(c.code, check()) << c.why << "\n" << report;
        EXPECT_EQ(c.code, run_waiting()) << c.why;
        // The check must give the very sentence that the waiting program prints, not just the same
        // exit code.
        EXPECT_EQ(said, item("FAILED")) << c.why << "\n" << report;
        EXPECT_NE(std::string::npos, report.find("the waiting program ends with exit code " + std::to_string(c.code)))
            << c.why;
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
    // The long directory becomes the semaphore directory, and "*.SEM" below names no directory of
    // its own, so both kinds of semaphore are looked for there.
    ASSERT_EQ(0, setup_file_write((root / "fd/SETUP.FD").c_str(), setup_fields("C:\\FD\\", dos_dir.c_str())));
    write_settings("/sem=*.SEM /e=30\r\n");
    write_events("EVENT1.FD", {event_exit(EVENT_EVERY_DAY, ' ', 16, 0, 40)});
    ASSERT_TRUE(root.write(deep + "/fdxit1.55", "x"));     // 119 + 9 = 128
    ASSERT_TRUE(root.write(deep + "/ABCDEFGH.SEM", "x"));  // 119 + 12
    // Names that don't fit are not a failure: the check still succeeds and predicts a plain wait
    // for the 16:00 event.
    EXPECT_EQ(0, check()) << report;
    EXPECT_EQ(std::string::npos, report.find("FDXIT1.55")) << report;
    EXPECT_EQ(std::string::npos, report.find("ABCDEFGH.SEM")) << report;
    EXPECT_EQ("it waits for the next event, record 0 at Thu 2025-06-19 16:00", item("first pass")) << report;
    // The watch agrees: its first scan takes nothing and schedules nothing.
    sem_reset();
    // Clears what the check may have left pending, so that the scan's own result is seen.
    pending_exit_reset();
    // NO_EXIT means that the scan returned instead of ending the program.
    EXPECT_EQ(NO_EXIT, exit_code_of([] { sem_poll(at(2025, 6, 19, 14, 30, 0)); }));
    // The file still has its name, so the scan didn't take it.
    EXPECT_EQ(0, access((root / (deep + "/fdxit1.55")).c_str(), F_OK));
    EXPECT_EQ(NOTHING_DUE, pending_exit.due);
    // One that fits is seen by both.
    ASSERT_TRUE(root.write(deep + "/FDXIT1.5", "x"));  // 127
    // "FDXIT1.5" has 8 characters: 119 + 8 = 127 fits where 128 did not. The digits after the dot
    // are the exit code, here 5.
    EXPECT_EQ(0, check()) << report;
    EXPECT_EQ("the first scan takes FDXIT1.5: exit code 5", item("first pass")) << report;
}

// The set-ups in which no FD exit semaphore can ever be seen: the waiting
// program says so once and waits; the check warns and says so in its result.
TEST_F(CheckRun, ExitSemaphoresThatCanNeverBeSeenAreWarnedAndReportedOnce) {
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
    // An empty settings file is valid and gives no entries, so that the FD exit semaphores are the
    // only ones in play.
    write_settings("");
    write_events("EVENT1.FD", {event_exit(EVENT_EVERY_DAY, ' ', 16, 0, 40)});
    for (const auto& c : cases) {
        // The last row's directory has 3 + 116 + 1 = 120 characters. With the 8 of "FDXIT1.*"
        // behind it that is 128, one more than the 127 named in the warning.
        ASSERT_EQ(0,
                  setup_file_write((root / "fd/SETUP.FD").c_str(), setup_fields("C:\\FD\\", c.semaphore_dir.c_str())));
        // The exit code stays 0: semaphores that can't be seen are a warning, not a failure.
        EXPECT_EQ(0, check()) << report;
        // The text is matched together with the heading, so it has to be the first warning listed.
        EXPECT_NE(std::string::npos,
                  report.find("\nWarnings\n  " + c.warning + ": FD exit semaphores are not watched\n"))
            << c.semaphore_dir << "\n"
            << report;
        EXPECT_EQ("succeeds, FD exit semaphores are not watched (exit code 0)", item("start-up")) << report;
        // The waiting program: the report after the banner, then it waits.
        fake::host.keys = {KEY_ALT_Q};
        // The key queued above ends the wait. Its exit code shows that the program did get past
        // the start-up and was waiting, in spite of the report.
        EXPECT_EQ(EXIT_ALT_Q, run_waiting());
        EXPECT_EQ(c.report, said);
    }
}

TEST_F(CheckRun, AGoodSetUpSucceedsAndNothingIsWrittenOrDeleted) {
    write_setup();
    // Warnings name the file's line, as an editor counts it: the comment and
    // the blank line count too.
    write_settings("; semaphores, then keys\r\n\r\n/sem=DONE.FLG /e=30 /del\r\n/e=abc /key=F2 /scan=3c00\r\n");
    write_events("EVENT1.FD", {event_exit(EVENT_EVERY_DAY, ' ', 14, 0, 40)});  // due: it would fire at once
    ASSERT_TRUE(root.write("fd/DONE.FLG", "x"));
    // Everything the waiting program could act on is present: an overdue event, a semaphore with
    // /del and an FD exit semaphore. The check must foresee the outcome and touch none of them.
    ASSERT_TRUE(root.write("fd/FDXIT1.5", "x"));
    const std::string events = read_bytes(root / "fd/EVENT1.FD");
    EXPECT_EQ(0, check()) << report;
    // Firing the event would mark its record, so unchanged bytes show that it was not run.
    EXPECT_EQ(events, read_bytes(root / "fd/EVENT1.FD"));
    EXPECT_EQ("x", read_bytes(root / "fd/DONE.FLG"));
    EXPECT_EQ("x", read_bytes(root / "fd/FDXIT1.5"));
    EXPECT_EQ("succeeds (exit code 0)", item("start-up"));
    // The event is reported ahead of the two semaphores, although all three are ready.
    EXPECT_EQ("record 0 is due: it fires at once, exit code 40", item("first pass"));
    EXPECT_EQ("C:\\FD\\EVENT1.FD, the task's own event file", item("used"));
    EXPECT_NE(std::string::npos, report.find("  line 4: /errorlevel=abc has no digits: 0 is used\n")) << report;
    EXPECT_NE(std::string::npos, report.find("  line 4: key F2 has errorlevel 0: it can never fire\n")) << report;
    EXPECT_NE(std::string::npos, report.find("      matches now: FDXIT1.5: exit code 5\n")) << report;
    EXPECT_EQ(std::string::npos, report.find('\r'));
}

// The takes cut short in a semaphore directory, as the check lists them:
// what the waiting program does with each, and nothing given back or
// deleted by the check itself.
TEST_F(CheckRun, TheLeftoversOfTakesAreListedWithWhatBecomesOfThemAndLeftAsTheyAre) {
    write_setup();
    write_settings("/sem=C:\\WORK\\*.SEM /e=30 /del\r\n");
    write_events("EVENT1.FD", {event_exit(EVENT_EVERY_DAY, ' ', 16, 0, 40)});
    const TakenTaker self = take_self();
    // The child ends at once and is waited for, which leaves a process number that was real on
    // this machine and whose process is gone. _exit keeps the child from running the test
    // program's own exit handling.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const TakenTaker gone{self.kind, self.machine, static_cast<uint32_t>(child), 1};
    // Flipping one bit makes a machine number that is sure to differ from this one.
    const TakenTaker elsewhere{self.kind, self.machine ^ 1u, 77, 1};
    char own[TAKEN_NAME_MAX + 1], other[TAKEN_NAME_MAX + 1];
    // Two leftovers get names made by the program's own function. The third, written by hand in
    // the list below, has the same start but carries no file name that could be restored.
    ASSERT_TRUE(taken_name_make(gone, 1, "FDXIT1.5", own) && taken_name_make(elsewhere, 2, "DONE.SEM", other));
    const std::vector<std::string> files = {std::string("fd/") + own, std::string("work/") + other,
                                            "fd/.tarvik-taken-p123-1"};
    // Taken ten minutes before the check's clock, which counts local time.
    DosTm tm;
    // The fake clock minus 600 seconds is split into its date and time, and mktime turns those
    // into the host's time for the file stamps.
    dos_time_split(fake::host.now - 600, &tm);
    struct tm local {};
    local.tm_year = tm.year;
    local.tm_mon = tm.mon;
    local.tm_mday = tm.mday;
    local.tm_hour = tm.hour;
    local.tm_min = tm.min;
    local.tm_sec = tm.sec;
    // -1 leaves it to mktime to find out whether daylight saving time holds on that date; a fixed
    // value could shift the age by an hour.
    local.tm_isdst = -1;
    const struct timeval taken[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    for (const auto& f : files) {
        ASSERT_TRUE(root.write(f, "x"));
        ASSERT_EQ(0, utimes((root / f).c_str(), taken));
    }
    EXPECT_EQ(0, check()) << report;
    const std::string fd_dir = "C:\\FD\\ (" + root.path() + "/fd/)";
    const std::string work_dir = "C:\\WORK\\ (" + root.path() + "/work/)";
    // Pieces of the report, looked for one by one, so their order is not checked. In the other
    // machine's entry, substr(15, 8) skips the 15 characters of ".tarvik-taken-p" and takes the
    // eight of the machine number.
    const std::string expected[] = {
        "\nTakes\n  directory:      " + fd_dir +
            "\n  rights:         renames and deletions allowed: one taker per semaphore\n",
        "  leftover:       FDXIT1.5, 10 min old, of process " + std::to_string(child) +
            " of this machine, which has ended: the first scan gives it back\n",
        "  leftover:       .tarvik-taken-p123-1, 10 min old: names no file, nothing gives it back\n",
        "  directory:      " + work_dir +
            "\n  rights:         renames and deletions allowed: one taker per semaphore\n",
        "  leftover:       DONE.SEM, 10 min old, of another machine (p" + std::string(other).substr(15, 8) +
            "): left alone, only that machine gives it back\n",
        "\n  semaphore dir " + work_dir +
            " holds DONE.SEM, taken on another machine 10 min ago and not deleted: only that machine gives it back\n",
        "\n  semaphore dir " + fd_dir +
            " holds .tarvik-taken-p123-1, a take's leftover that names no file: nothing "
            "gives it back\n",
    };
    for (const auto& line : expected) EXPECT_NE(std::string::npos, report.find(line)) << line << "\n" << report;
    for (const auto& f : files) EXPECT_EQ("x", read_bytes(root / f)) << f;
    // The leftover from the ended process is due to be given back by the first scan of the waiting
    // program. Its original name must not exist yet, as the check only reports it.
    EXPECT_NE(0, access((root / "fd/FDXIT1.5").c_str(), F_OK)) << "the check gave it back";
}

// A semaphore directory that may not be written: the kernel's access check
// tells, and the check says so without trying (the proc file system's
// directories may not be written, by root either).
TEST_F(CheckRun, ASemaphoreDirectoryThatMayNotBeWrittenIsWarned) {
    scratch::Env drive_d{"TARVIK_DRIVE_D"};
    drive_d.set("/proc/self");
    // Drive D: itself is the semaphore directory, while the system directory stays on C:, where
    // the event file can be written.
    ASSERT_EQ(0, setup_file_write((root / "fd/SETUP.FD").c_str(), setup_fields("C:\\FD\\", "D:\\")));
    write_settings("");
    write_events("EVENT1.FD", {event_exit(EVENT_EVERY_DAY, ' ', 16, 0, 40)});
    EXPECT_EQ(0, check()) << report;
    EXPECT_EQ("may not be written by this user: found semaphores can't be taken", item("rights")) << report;
    EXPECT_NE(std::string::npos, report.find("\nWarnings\n  semaphore dir D:\\ (/proc/self/) may not be written by "
                                             "this user: semaphores found there can't be taken\n"))
        << report;
}

// The event file's mount and this machine's NFSv4 identity, as the mount
// table and the client's files tell them: the warnings for locks that other
// machines' tasks may not see, and none where they do.
class CheckDisk : public CheckRun {
  protected:
    void TearDown() override {
        // The sources handed over in the test point to strings local to it, so they are taken back
        // before the base class cleans up and another test runs.
        posix_disk_sources_use(nullptr);
        CheckRun::TearDown();
    }
};

TEST_F(CheckDisk, LocksOtherMachinesMayNotSeeAreWarned) {
    const std::string nfs_warning =
        "  the event file is on NFS and this machine's NFSv4 client identity is an unnamed host's (host name "
        "\"(none)\"): machines that share one lose each other's locks and tasks end with exit code 2; give each its "
        "own host name, nfs.nfs4_unique_id= or /sys/fs/nfs/net/nfs_client/identifier\n";
    const std::string lease_warning =
        "  the event file is on a cifs mount that may keep its locks to itself under a lease (cache=strict, no "
        "nolease): a task on the server's own disk can run the same event; mount with nolease or cache=none, and "
        "set oplocks = no and smb2 leases = no in Samba\n";
    // An NFS row warns when the host name is empty, "(none)" or a localhost name and neither
    // identifier file holds a value; a lone line feed and "(null)" count as no value. A cifs or
    // smb3 row warns unless it has nolease or cache=none, and a missing cache option is reported
    // as strict. A control character in an option is shown as "?". The ext4 row shows that the
    // options alone, without such a type, mean nothing.
    const struct {
        const char* type;
        const char* options;
        const char* unique_id;   // null: no such file
        const char* identifier;  // null: no such file
        const char* host;
        const char* warning;  // "": none of the two; else a part of it
    } cases[] = {
        {"nfs4", "rw,vers=4.2", nullptr, nullptr, "(none)", nfs_warning.c_str()},
        {"nfs4", "rw,vers=4.2", "\n", "(null)\n", "localhost", "(host name \"localhost\")"},
        {"nfs", "rw,vers=3", nullptr, nullptr, "localhost.localdomain", "(host name \"localhost.localdomain\")"},
        {"nfs4", "rw,vers=4.2", "\n", "(null)\n", "", "(host name \"\")"},
        {"nfs4", "rw,vers=4.2", "guest-a\n", "(null)\n", "(none)", ""},
        {"nfs4", "rw,vers=4.2", "\n", "4c1f03b2\n", "(none)", ""},
        {"nfs4", "rw,vers=4.2", nullptr, nullptr, "fd-a", ""},
        {"cifs", "rw,vers=3.1.1,cache=strict,username=fd,actimeo=0", nullptr, nullptr, "fd-a", lease_warning.c_str()},
        {"cifs", "rw,vers=3.1.1,username=fd", nullptr, nullptr, "fd-a", "(cache=strict, no nolease)"},
        {"smb3", "rw,cache=loose", nullptr, nullptr, "fd-a", "(cache=loose, no nolease)"},
        {"cifs", "rw,cache=str\x1bict", nullptr, nullptr, "fd-a", "(cache=str?ict, no nolease)"},
        {"cifs", "rw,vers=3.1.1,cache=strict,actimeo=0,nolease", nullptr, nullptr, "(none)", ""},
        {"cifs", "rw,vers=3.1.1,cache=none", nullptr, nullptr, "(none)", ""},
        {"ext4", "rw,cache=strict", nullptr, nullptr, "(none)", ""},
    };
    write_setup();
    write_settings("");
    write_events("EVENT1.FD", {event_exit(EVENT_EVERY_DAY, ' ', 16, 0, 40)});
    struct stat st;
    ASSERT_EQ(0, stat((root / "fd/EVENT1.FD").c_str(), &st));
    // The mount table identifies a file system by major:minor. Using the event file's real device
    // makes the invented entry the one that its mount is looked up as.
    const std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    const std::string table = root / "mountinfo", unique = root / "unique_id", named = root / "identifier";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.options + " " + c.host);
        // The first entry is an ordinary root mount, there to be passed over. The temporary stream
        // closes at the end of the statement, so the table is complete on disk before the check
        // reads it.
        std::ofstream(table) << "1 0 259:1 / / rw shared:1 - ext4 /dev/root rw\n"
                             << "36 1 " << device << " / /srv/fd rw,relatime shared:2 - " << c.type << " server:/fd "
                             << c.options << "\n";
        // Removed for each row, since a null in the table means that the file must be missing,
        // which is not the same as empty.
        std::remove(unique.c_str());
        std::remove(named.c_str());
        if (c.unique_id) std::ofstream(unique) << c.unique_id;
        if (c.identifier) std::ofstream(named) << c.identifier;
        // Holds pointers to the strings above and to the row, which live until the check of this
        // pass is done.
        const PosixDiskSources sources{table.c_str(), unique.c_str(), named.c_str(), c.host};
        posix_disk_sources_use(&sources);
        EXPECT_EQ(0, check()) << report;
        const size_t warnings = report.find("\nWarnings\n"), result = report.find("\nResult\n");
        ASSERT_NE(std::string::npos, warnings) << report;
        // Cut from the warnings' heading to that of the result, so that similar words elsewhere in
        // the report can't satisfy or spoil the comparison.
        const std::string listed = report.substr(warnings, result - warnings);
        if (c.warning[0]) {
            EXPECT_NE(std::string::npos, listed.find(c.warning)) << report;
            EXPECT_EQ(std::string::npos, listed.find("\n  none\n")) << report;
        } else {
            // Compared as a whole: a row without a warning must have no other warning either.
            EXPECT_EQ("\nWarnings\n  none\n", listed) << report;
        }
    }
}

}  // namespace
