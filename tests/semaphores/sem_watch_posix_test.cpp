#include "semaphores/sem_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "events/load_events.h"
#include "events/next_event_line.h"
#include "events/pending_exit.h"
#include "fakes/fake_host.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "fixtures/event_writer.h"
#include "main/fire_due.h"
#include "platform/common/dos_calendar.h"
#include "platform/common/dos_find.h"
#include "platform/posix/fs/dir_read.h"
#include "semaphores/found_semaphore.h"
#include "settings/settings.h"
#include "support/module_state.h"
#include "support/scratch_dir.h"

namespace {

// Makes a file undeletable while it lives: immutable for root, whom
// permissions don't stop; its directory read-only for anyone else. ok() is
// false where neither can be done.
class Undeletable {
  public:
    explicit Undeletable(const std::string& file) : file_(file), dir_(file.substr(0, file.rfind('/'))) {
        if (geteuid() != 0) {
            done_ = chmod(dir_.c_str(), 0555) == 0;
            return;
        }
        const int fd = open(file.c_str(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            done_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) close(fd);
    }
    ~Undeletable() { undo(); }
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;

    bool ok() const { return done_; }
    void undo() {
        if (!done_) return;
        done_ = false;
        if (geteuid() != 0) {
            chmod(dir_.c_str(), 0755);
            return;
        }
        const int fd = open(file_.c_str(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) close(fd);
    }

  private:
    std::string file_, dir_;
    bool done_ = false;
};

const uint32_t kNoon = 1750334400u;  // 2025-06-19 12:00:00
const uint32_t kNothing = NOTHING_DUE;

// Program time equals host time in UTC, so file stamps can be set with utimes.
class UtcZone {
  public:
    UtcZone() {
        const char* v = getenv("TZ");
        had_ = v != nullptr;
        if (v) old_ = v;
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    ~UtcZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    UtcZone(const UtcZone&) = delete;
    UtcZone& operator=(const UtcZone&) = delete;

  private:
    std::string old_;
    bool had_ = false;
};

std::string line(const std::string& text) { return text + "\r\r\n"; }  // the console adds CR before LF

class SemWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok() && elsewhere.ok());
        fake::reset();
        fake::host.now = kNoon;
        sem_reset();
        set_task("1");
        pending_exit_reset();
        exit_list = nullptr;
        use_semaphore_dir(dir.path() + "/");
        std::snprintf(system_dir, sizeof system_dir, "%s", semaphore_dir);
        // Bare names must not be looked for in the current directory.
        ASSERT_TRUE(cwd.change(elsewhere.path()));
    }
    void TearDown() override {
        exit_list = nullptr;
        task_number_reset();
    }

    // A table's next row starts as a test does: no entries, no scan yet,
    // nothing written, nothing scheduled.
    void next_row() {
        entries.clear();
        exit_list = nullptr;
        sem_reset();
        fake::reset();
        pending_exit_clear();
    }
    void set_task(const char* task) {
        task_env.set(task);
        task_number_reset();
    }
    void use_semaphore_dir(const std::string& d) {
        ASSERT_LT(d.size(), sizeof semaphore_dir);
        std::snprintf(semaphore_dir, sizeof semaphore_dir, "%s", d.c_str());
    }

    ExitEntry& add(const char* semaphore) {
        entries.emplace_back();
        ExitEntry& e = entries.back();
        std::memset(&e, 0, sizeof e);
        std::snprintf(e.semaphore, sizeof e.semaphore, "%s", semaphore);
        if (entries.size() > 1) entries[entries.size() - 2].next = &e;
        exit_list = &entries.front();
        return e;
    }

    bool file(const std::string& name, uint32_t stamp = 0, const scratch::Dir* where = nullptr) {
        const scratch::Dir& d = where ? *where : dir;
        if (!d.write(name)) return false;
        if (!stamp) return true;
        struct timeval tv[2] = {{static_cast<time_t>(stamp), 0}, {static_cast<time_t>(stamp), 0}};
        return utimes((d / name).c_str(), tv) == 0;
    }
    bool exists(const std::string& name, const scratch::Dir* where = nullptr) const {
        return access(((where ? *where : dir) / name).c_str(), F_OK) == 0;
    }

    // Scans at `t`; true when the process would have ended (code and the
    // number passed to the exit in `ended`).
    static bool ends(void (*step)(uint32_t), uint32_t t, FakeExit* ended) {
        fake::host.now = t;
        const std::optional<FakeExit> e = exit_of([&] { step(t); });
        if (e && ended) *ended = *e;
        return e.has_value();
    }
    bool poll(uint32_t t, FakeExit* ended = nullptr) { return ends(sem_poll, t, ended); }
    bool fire(uint32_t t, FakeExit* ended = nullptr) { return ends(fire_due, t, ended); }
    const std::string& out() const { return fake::host.all_bytes; }

    UtcZone zone;
    scratch::Dir dir;
    scratch::Dir elsewhere;
    scratch::Env task_env{"TASK"};
    scratch::Env drive_q{"TARVIK_DRIVE_Q"};
    scratch::Cwd cwd;
    std::deque<ExitEntry> entries;
};

// ---- FD exit semaphores ----

TEST_F(SemWatchTest, ExitSemaphoreIsDeletedAndNamesTheErrorlevel) {
    const struct {
        const char* task;
        const char* file;
        const char* shown;  // the name in the exit line
        int requested;      // the number handed to the exit
        int code;           // what the batch file sees
    } cases[] = {
        {"1", "FDXIT1.5", "FDXIT1.5", 5, 5},
        {"1", "fdxit1.7", "FDXIT1.7", 7, 7},
        {"1", "FDXIT1.ABC", "FDXIT1.ABC", 0, 0},
        {"1", "FDXIT1.300", "FDXIT1.300", 300, 44},
        {"1", "FDXIT1.12X", "FDXIT1.12X", 12, 12},
        {"1", "FDXIT1.-1", "FDXIT1.-1", -1, 255},
        {"1", "FDXIT1", "FDXIT1", 0, 0},                   // no extension: errorlevel 0
        {"1", "fdxit1.70000", "fdxit1.70000", 4464, 112},  // a long name; 16-bit conversion
        {"-2", "FDXIT-2.9", "FDXIT-2.9", 9, 9},
        {"17", "FDXIT17.1", "FDXIT17.1", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fake::reset();
        sem_reset();
        set_task(c.task);
        ASSERT_TRUE(file(c.file));
        FakeExit ended{};
        ASSERT_TRUE(poll(kNoon, &ended));
        EXPECT_EQ(ended.requested, c.requested);
        EXPECT_EQ(ended.code, c.code);
        EXPECT_EQ(out(), line("Semaphore " + std::string(c.shown) + ", exiting with errorlevel " +
                              std::to_string(c.requested)));
        EXPECT_FALSE(exists(c.file));
    }
}

TEST_F(SemWatchTest, OtherTasksExitSemaphoresStay) {
    for (const char* name : {"FDXIT2.5", "FDXIT10.5", "FDXIT.5", "XFDXIT1.5", "FDXIT1X.5", "FDXIT-1.5"})
        ASSERT_TRUE(file(name)) << name;
    EXPECT_FALSE(poll(kNoon));
    EXPECT_EQ(out(), "");
    for (const char* name : {"FDXIT2.5", "FDXIT10.5", "FDXIT.5", "XFDXIT1.5", "FDXIT1X.5", "FDXIT-1.5"})
        EXPECT_TRUE(exists(name)) << name;
}

TEST_F(SemWatchTest, OnlyTheFirstExitSemaphoreIsUsed) {
    ASSERT_TRUE(file("FDXIT1.5") && file("FDXIT1.6"));
    FakeExit ended{};
    ASSERT_TRUE(poll(kNoon, &ended));
    const std::string used = "FDXIT1." + std::to_string(ended.code);
    const std::string other = ended.code == 5 ? "FDXIT1.6" : "FDXIT1.5";
    ASSERT_TRUE(ended.code == 5 || ended.code == 6);
    EXPECT_FALSE(exists(used));
    EXPECT_TRUE(exists(other));
}

TEST_F(SemWatchTest, ExitSemaphoreGoesBeforeConfiguredFiles) {
    add("DONE.FLG").errorlevel = 30;
    ASSERT_TRUE(file("DONE.FLG") && file("FDXIT1.3"));
    FakeExit ended{};
    ASSERT_TRUE(poll(kNoon, &ended));
    EXPECT_EQ(ended.code, 3);
    EXPECT_EQ(out(), line("Semaphore FDXIT1.3, exiting with errorlevel 3"));
    EXPECT_TRUE(exists("DONE.FLG"));
}

// ---- spacing ----

TEST_F(SemWatchTest, ScansAtMostEveryTenSeconds) {
    EXPECT_FALSE(poll(kNoon));
    ASSERT_TRUE(file("FDXIT1.5"));
    for (uint32_t t = kNoon + 1; t < kNoon + 10; ++t) EXPECT_FALSE(poll(t)) << t - kNoon;
    EXPECT_TRUE(poll(kNoon + 10));
}

TEST_F(SemWatchTest, ClockSetBackScansAtOnce) {
    EXPECT_FALSE(poll(kNoon));
    ASSERT_TRUE(file("FDXIT1.5"));
    FakeExit ended{};
    EXPECT_TRUE(poll(kNoon - 3600, &ended));  // e.g. the end of summer time
    EXPECT_EQ(ended.code, 5);
}

TEST_F(SemWatchTest, ClockSetBackRestartsTheSpacing) {
    EXPECT_FALSE(poll(kNoon));
    EXPECT_FALSE(poll(kNoon - 3600));
    ASSERT_TRUE(file("FDXIT1.5"));
    EXPECT_FALSE(poll(kNoon - 3595));
    EXPECT_TRUE(poll(kNoon - 3590));
}

// ---- configured semaphores ----

TEST_F(SemWatchTest, WaitTimeCountsFromTheFirstScan) {
    ExitEntry& e = add("DONE.FLG");
    e.errorlevel = 30;
    e.waittime = 60;
    e.deletesemaphore = 1;
    ASSERT_TRUE(file("done.flg"));
    EXPECT_FALSE(poll(kNoon));
    const std::string found = line("Semaphore DONE.FLG found, errorlevel 30, at 250619 12:01:00") + "\r12:00:00  ";
    EXPECT_EQ(out(), found);
    EXPECT_EQ(pending_exit.due, kNoon + 60);
    EXPECT_EQ(pending_exit.errorlevel, 30);
    EXPECT_EQ(pending_exit.event, -1);
    EXPECT_EQ(std::string(scheduled_semaphore.path), dir.path() + "/DONE.FLG");
    EXPECT_EQ(scheduled_semaphore.delete_semaphore, 1);

    for (uint32_t t = kNoon + 10; t <= kNoon + 50; t += 10) EXPECT_FALSE(poll(t));
    EXPECT_EQ(out(), found) << "later scans print nothing more";
    EXPECT_EQ(pending_exit.due, kNoon + 60);

    EXPECT_FALSE(fire(kNoon + 59));
    FakeExit ended{};
    ASSERT_TRUE(fire(kNoon + 60, &ended));
    EXPECT_EQ(ended.code, 30);
    EXPECT_EQ(out(), found + line("Semaphore " + dir.path() + "/DONE.FLG, exiting with errorlevel 30"));
    EXPECT_FALSE(exists("done.flg"));
}

TEST_F(SemWatchTest, DueTimeFromSinceTimeOrWaitTime) {
    const struct {
        int32_t sincetime;
        int32_t waittime;
        uint32_t stamp;
        uint32_t due;
    } cases[] = {
        {300, 0, kNoon - 600, kNoon - 300},     // older than sincetime: due at once
        {300, 5000, kNoon - 100, kNoon + 200},  // sincetime wins over waittime
        {300, 0, kNoon - 101, kNoon + 198},     // stamps have 2-second resolution
        {0, 0, kNoon - 5000, kNoon},            // neither: due now
        {0, 45, kNoon - 5000, kNoon + 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sincetime);
        SCOPED_TRACE(c.waittime);
        next_row();
        ExitEntry& e = add("GO.SEM");
        e.errorlevel = 4;
        e.sincetime = c.sincetime;
        e.waittime = c.waittime;
        ASSERT_TRUE(file("GO.SEM", c.stamp));
        EXPECT_FALSE(poll(kNoon));
        EXPECT_EQ(pending_exit.due, c.due);
    }
}

TEST_F(SemWatchTest, DueAtOnceExitsAtTheNextDueCheck) {
    ExitEntry& e = add("GO.SEM");
    e.errorlevel = 9;
    e.sincetime = 300;
    ASSERT_TRUE(file("GO.SEM", kNoon - 600));
    EXPECT_FALSE(poll(kNoon));
    EXPECT_EQ(out(), line("Semaphore GO.SEM found, errorlevel 9, at 250619 11:55:00") + "\r12:00:00  ");
    FakeExit ended{};
    ASSERT_TRUE(fire(kNoon + 1, &ended));
    EXPECT_EQ(ended.code, 9);
    EXPECT_TRUE(exists("GO.SEM")) << "deletesemaphore not set";
}

TEST_F(SemWatchTest, ScheduledErrorlevel) {
    const struct {
        int16_t errorlevel;
        const char* file;
        int scheduled;
    } cases[] = {
        {0, "RESULT.7", 7},     {256, "RESULT.7", 0},  {0, "RESULT.ABC", 0}, {0, "RESULT", 0},
        {-1, "RESULT.7", 255},  {0, "RESULT.300", 44}, {20, "RESULT.7", 20}, {0, "RESULT.+8", 8},
        {0, "result.7.tmp", 7},  // a long name: the text after the first dot
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        next_row();
        add("RESULT.*").errorlevel = c.errorlevel;
        ASSERT_TRUE(file(c.file));
        EXPECT_FALSE(poll(kNoon));
        EXPECT_EQ(pending_exit.errorlevel, c.scheduled);
        EXPECT_NE(out().find("errorlevel " + std::to_string(c.scheduled) + ","), std::string::npos) << out();
        FakeExit ended{};
        ASSERT_TRUE(fire(kNoon, &ended));
        EXPECT_EQ(ended.code, c.scheduled);
        ASSERT_EQ(unlink((dir / c.file).c_str()), 0);
    }
}

TEST_F(SemWatchTest, FoundLineShowsTheDueDateAndTime) {
    const struct {
        uint32_t due;
        const char* shown;
        const char* clock;  // the fresh clock line: the scan's time
    } cases[] = {
        {1750341909u, "250619 14:05:09", "\r14:04:09  "},
        {946857600u, "000103 00:00:00", "\r23:59:00  "},
    };
    ASSERT_TRUE(file("GO.SEM"));
    for (const auto& c : cases) {
        next_row();
        add("GO.SEM").waittime = 60;
        EXPECT_FALSE(poll(c.due - 60));
        EXPECT_EQ(out(), line(std::string("Semaphore GO.SEM found, errorlevel 0, at ") + c.shown) + c.clock);
    }
}

TEST_F(SemWatchTest, WhereNamesAreSearchedAndTheFullPath) {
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

TEST_F(SemWatchTest, IfNotExistHoldsTheEntryWhileItsFileExists) {
    ExitEntry& e = add("DONE.FLG");
    e.errorlevel = 30;
    std::snprintf(e.ifnotexist, sizeof e.ifnotexist, "BLOCK.*");
    ASSERT_TRUE(file("DONE.FLG") && file("BLOCK.FLG") && file("BLOCK.FLG", 0, &elsewhere));
    EXPECT_FALSE(poll(kNoon));
    EXPECT_FALSE(poll(kNoon + 10));
    EXPECT_EQ(pending_exit.due, kNothing);
    EXPECT_EQ(out(), "");
    // Only the one in the semaphore directory counts.
    ASSERT_EQ(unlink((dir / "BLOCK.FLG").c_str()), 0);
    EXPECT_FALSE(poll(kNoon + 20));
    EXPECT_EQ(pending_exit.due, kNoon + 20);
    // Once scheduled, the exit is not withdrawn when the condition returns.
    ASSERT_TRUE(file("BLOCK.FLG"));
    EXPECT_FALSE(poll(kNoon + 30));
    FakeExit ended{};
    ASSERT_TRUE(fire(kNoon + 30, &ended));
    EXPECT_EQ(ended.code, 30);
}

TEST_F(SemWatchTest, EqualDueTimesKeepTheEarlierEntry) {
    ExitEntry& a = add("A.SEM");
    a.errorlevel = 1;
    a.waittime = 30;
    ExitEntry& b = add("B.SEM");
    b.errorlevel = 2;
    b.waittime = 30;
    ASSERT_TRUE(file("A.SEM") && file("B.SEM"));
    EXPECT_FALSE(poll(kNoon));
    EXPECT_EQ(pending_exit.errorlevel, 1);
    EXPECT_EQ(std::string(scheduled_semaphore.path), dir.path() + "/A.SEM");
    EXPECT_EQ(out(), line("Semaphore A.SEM found, errorlevel 1, at 250619 12:00:30") + "\r12:00:00  ");
}

TEST_F(SemWatchTest, EarlierDueTimeTakesOver) {
    add("A.SEM").waittime = 60;
    ExitEntry& b = add("B.SEM");
    b.waittime = 30;
    b.errorlevel = 2;
    // Among the matches of one pattern the earliest stamp wins, whatever the order.
    ExitEntry& c = add("*.OLD");
    c.sincetime = 100;
    c.errorlevel = 3;
    ASSERT_TRUE(file("A.SEM") && file("B.SEM") && file("X.OLD", kNoon - 60) && file("Y.OLD", kNoon - 90) &&
                file("Z.OLD", kNoon - 70));
    EXPECT_FALSE(poll(kNoon));
    EXPECT_EQ(pending_exit.due, kNoon + 10);
    EXPECT_EQ(pending_exit.errorlevel, 3);
    EXPECT_EQ(std::string(scheduled_semaphore.path), dir.path() + "/Y.OLD");
    EXPECT_NE(out().find("Semaphore A.SEM found"), std::string::npos);
    EXPECT_NE(out().find("Semaphore B.SEM found"), std::string::npos);
}

TEST_F(SemWatchTest, ScheduledEventIsDisplacedOnlyByAnEarlierTime) {
    const struct {
        int32_t waittime;
        bool displaced;
    } cases[] = {{60, false}, {30, false}, {29, true}};
    ASSERT_TRUE(file("GO.SEM"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waittime);
        next_row();
        pending_exit_schedule_event(kNoon + 30, 40, 3, EventKey{});
        ExitEntry& e = add("GO.SEM");
        e.errorlevel = 7;
        e.waittime = c.waittime;
        EXPECT_FALSE(poll(kNoon));
        if (c.displaced) {
            EXPECT_EQ(pending_exit.due, kNoon + 29);
            EXPECT_EQ(pending_exit.event, -1);
            EXPECT_EQ(pending_exit.errorlevel, 7);
        } else {
            EXPECT_EQ(pending_exit.due, kNoon + 30);
            EXPECT_EQ(pending_exit.event, 3);
            EXPECT_EQ(pending_exit.errorlevel, 40);
            EXPECT_EQ(scheduled_semaphore.path[0], '\0');
            EXPECT_EQ(out(), "");
        }
    }
}

// A scheduled exit is never withdrawn, but an entry that deletes its file
// takes it at the exit: found gone, it was another instance's, and the
// schedule is what it would be without it.
TEST_F(SemWatchTest, ScheduledExitAfterTheFileVanishedStandsUnlessItIsATake) {
    for (const uint16_t take : {0, 1}) {
        SCOPED_TRACE(take);
        next_row();
        const EventRecord event = event_exit(EVENT_EVERY_DAY, ' ', 12, 5, 40);
        ASSERT_EQ(event_file_write((dir / "EVENT1.FD").c_str(), &event, 1), 0);
        fake::host.now = kNoon;
        ASSERT_TRUE(load_events());
        ExitEntry& e = add("DONE.FLG");
        e.errorlevel = 30;
        e.waittime = 60;
        e.deletesemaphore = take;
        ASSERT_TRUE(file("DONE.FLG"));
        EXPECT_FALSE(poll(kNoon));
        ASSERT_EQ(unlink((dir / "DONE.FLG").c_str()), 0);
        EXPECT_FALSE(poll(kNoon + 10));
        EXPECT_EQ(pending_exit.due, kNoon + 60);
        fake::reset();
        FakeExit ended{};
        if (!take) {
            ASSERT_TRUE(fire(kNoon + 60, &ended));
            EXPECT_EQ(ended.code, 30);
            EXPECT_EQ(out(), line("Semaphore " + dir.path() + "/DONE.FLG, exiting with errorlevel 30"));
            continue;
        }
        ASSERT_FALSE(fire(kNoon + 60, &ended));
        EXPECT_EQ(out(), line("Next event: 0, errorlevel  40, at 250619 12:05") + "\r12:01:00  ");
        EXPECT_FALSE(sem_exit_scheduled());
        EXPECT_EQ(pending_exit.event, 0) << "the event schedule is back";
        EXPECT_EQ(pending_exit.due, kNoon + 300);
        EXPECT_FALSE(fake::host.breaks_held);
        // Written again, it is a new semaphore.
        ASSERT_TRUE(file("DONE.FLG"));
        EXPECT_FALSE(poll(kNoon + 70));
        EXPECT_EQ(pending_exit.due, kNoon + 130);
        EXPECT_TRUE(sem_exit_scheduled());
    }
}

TEST_F(SemWatchTest, EntriesWithoutSemaphoreAreSkipped) {
    ExitEntry& key = add("");
    key.errorlevel = 20;
    key.scancode = 0x3B00;
    std::snprintf(key.key, sizeof key.key, "F1");
    add("GO.SEM").errorlevel = 5;
    ASSERT_TRUE(file("GO.SEM"));
    EXPECT_FALSE(poll(kNoon));
    EXPECT_EQ(pending_exit.errorlevel, 5);
}

// ---- names that don't fit the work space ----

TEST_F(SemWatchTest, PathSplit) {
    use_semaphore_dir("C:\\FD\\SEM\\");
    const std::string dir65 = "\\" + std::string(63, 'D') + "\\";  // 65 with both separators
    const std::string name79 = dir65 + std::string(79 - 65, 'N');
    const struct {
        std::string name;
        int result;
        std::string search, drive, directory;
    } cases[] = {
        {"DONE.FLG", 0, "C:\\FD\\SEM\\DONE.FLG", "", ""},
        {"C:\\FLAGS\\*.SEM", 0, "C:\\FLAGS\\*.SEM", "C:", "\\FLAGS\\"},
        {"d:*.sem", 0, "d:*.sem", "d:", ""},
        {"FLAGS/X.SEM", 0, "FLAGS/X.SEM", "", "FLAGS/"},
        {"\\X.SEM", 0, "\\X.SEM", "", "\\"},
        {"A:\\B/C\\D", 0, "A:\\B/C\\D", "A:", "\\B/C\\"},
        {"1:X", 0, "C:\\FD\\SEM\\1:X", "", ""},  // not a drive letter
        {name79, 0, name79, "", dir65},
        {name79 + "N", -1, "", "", ""},                         // longer than 79 characters
        {"\\" + std::string(64, 'D') + "\\X", -1, "", "", ""},  // directory part of 66
        {"", 0, "C:\\FD\\SEM\\", "", ""},
    };
    for (const auto& c : cases) {
        char search[SEM_PATH_SIZE], drive[SEM_DRIVE_SIZE], directory[SEM_DIRECTORY_SIZE];
        std::memset(search, 'x', sizeof search);
        EXPECT_EQ(sem_path(c.name.c_str(), search, drive, directory), c.result) << c.name;
        EXPECT_EQ(search, c.search) << c.name;
        EXPECT_EQ(drive, c.drive) << c.name;
        EXPECT_EQ(directory, c.directory) << c.name;
    }
    // A bare name that makes the search path longer than 127 characters.
    use_semaphore_dir("C:\\" + std::string(111, 'S') + "\\");
    char search[SEM_PATH_SIZE], drive[SEM_DRIVE_SIZE], directory[SEM_DIRECTORY_SIZE];
    EXPECT_EQ(sem_path("ABCDEFGH.SEM", search, drive, directory), 0);  // 127
    EXPECT_EQ(sem_path("ABCDEFGHI.SEM", search, drive, directory), -1);
    EXPECT_STREQ(search, "");
}

TEST_F(SemWatchTest, FilesWhosePathWouldNotFitAreNotSeen) {
    // A semaphore directory of 118 characters with its separator.
    std::string deep = dir.path();
    while (deep.size() < 117) {
        const size_t room = 117 - deep.size() - 1;  // for the name after its separator
        const size_t len = room <= 20 ? room : (room == 21 ? 19 : 20);
        deep += "/" + std::string(len, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0) << deep;
    }
    ASSERT_EQ(deep.size(), 117u);
    use_semaphore_dir(deep + "/");
    const std::string rel = deep.substr(dir.path().size() + 1) + "/";
    ExitEntry& e = add("*.SEM");
    e.errorlevel = 6;
    ASSERT_TRUE(file(rel + "ABCDEFGH.SEM") && file(rel + "fdxit1.12345"));  // 118 + 12 = 130
    EXPECT_FALSE(poll(kNoon));
    EXPECT_EQ(pending_exit.due, kNothing);
    EXPECT_EQ(out(), "");
    EXPECT_TRUE(exists(rel + "fdxit1.12345"));

    ASSERT_TRUE(file(rel + "A.SEM"));  // 123
    EXPECT_FALSE(poll(kNoon + 10));
    EXPECT_EQ(std::string(scheduled_semaphore.path), deep + "/A.SEM");
    ASSERT_TRUE(file(rel + "FDXIT1.5"));  // 126
    FakeExit ended{};
    ASSERT_TRUE(poll(kNoon + 20, &ended));
    EXPECT_EQ(ended.code, 5);
}

// ---- names on the disk ----

TEST_F(SemWatchTest, ExitSemaphoreBesideADirectoryOfItsNameIsTaken) {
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

// Not tried again at every scan: the name would vanish and come back each
// time (a rename and a rename back), which a peer could take for a take.
// Tried again when it changes, or a minute later.
TEST_F(SemWatchTest, UndeletableExitSemaphoreIsReportedOnceAndTakenWhenItCanBe) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "written again" : "a minute later");
        next_row();
        ASSERT_TRUE(file("FDXIT1.5", kNoon - 100));
        Undeletable held(dir / "FDXIT1.5");
        if (!held.ok()) GTEST_SKIP() << "no file can be made undeletable here";
        EXPECT_FALSE(poll(kNoon)) << "not taken: every later start would end on it at once";
        const std::string report =
            line("Unable to delete '" + dir.path() + "/FDXIT1.5' : Access denied") + "\r12:00:00  ";
        EXPECT_EQ(out(), report);
        EXPECT_FALSE(fake::host.breaks_held);
        held.undo();
        if (changed) {
            ASSERT_TRUE(file("FDXIT1.5", kNoon - 50));
        } else {
            for (uint32_t t = kNoon + 10; t < kNoon + 60; t += 10)
                EXPECT_FALSE(poll(t)) << "tried again within the minute, unchanged";
            EXPECT_TRUE(exists("FDXIT1.5"));
        }
        EXPECT_EQ(out(), report) << "reported once";
        FakeExit ended{};
        ASSERT_TRUE(poll(changed ? kNoon + 10 : kNoon + 60, &ended));
        EXPECT_EQ(ended.code, 5);
        EXPECT_EQ(out(), report + line("Semaphore FDXIT1.5, exiting with errorlevel 5"));
        EXPECT_FALSE(exists("FDXIT1.5"));
    }
}

TEST_F(SemWatchTest, UndeletableExitSemaphoreIsPassedForTheNextOne) {
    ASSERT_TRUE(file("FDXIT1.5"));
    Undeletable held(dir / "FDXIT1.5");
    if (!held.ok()) GTEST_SKIP() << "no file can be made undeletable here";
    EXPECT_FALSE(poll(kNoon));
    ASSERT_TRUE(file("FDXIT1.6"));
    FakeExit ended{};
    ASSERT_TRUE(poll(kNoon + 10, &ended));
    EXPECT_EQ(ended.code, 6);
    EXPECT_TRUE(exists("FDXIT1.5"));
    EXPECT_FALSE(exists("FDXIT1.6"));
}

// Within one pass: the exit semaphore that can't be deleted is passed by,
// and the next one found in the same scan ends the program.
TEST_F(SemWatchTest, UndeletableExitSemaphoreIsPassedForTheNextInTheSamePass) {
    ASSERT_TRUE(file("FDXIT1.11"));
    ASSERT_TRUE(file("FDXIT1.12"));
    // The one the directory lists first is made undeletable, so that the
    // scan meets it before the other.
    std::vector<std::string> order;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        order.push_back(entry.path().filename().string());
    ASSERT_EQ(order.size(), 2u);
    const std::string held_name = order[0], taken_name = order[1];
    Undeletable held(dir / held_name);
    if (!held.ok()) GTEST_SKIP() << "no file can be made undeletable here";
    FakeExit ended{};
    ASSERT_TRUE(poll(kNoon, &ended));
    EXPECT_EQ(ended.code, std::stoi(taken_name.substr(taken_name.rfind('.') + 1)));
    EXPECT_EQ(out(), line("Unable to delete '" + dir.path() + "/" + held_name + "' : Access denied") + "\r12:00:00  " +
                         line("Semaphore " + taken_name + ", exiting with errorlevel " +
                              taken_name.substr(taken_name.rfind('.') + 1)));
    EXPECT_TRUE(exists(held_name));
    EXPECT_FALSE(exists(taken_name));
}

TEST_F(SemWatchTest, UndeletableConfiguredSemaphoreGivesItsExitUpOnce) {
    const EventRecord event = event_exit(EVENT_EVERY_DAY, ' ', 12, 5, 40);
    ASSERT_EQ(event_file_write((dir / "EVENT1.FD").c_str(), &event, 1), 0);
    ExitEntry& e = add("DONE.FLG");
    e.errorlevel = 30;
    e.deletesemaphore = 1;
    ASSERT_TRUE(file("DONE.FLG"));
    Undeletable held(dir / "DONE.FLG");
    if (!held.ok()) GTEST_SKIP() << "no file can be made undeletable here";
    fake::host.now = kNoon;
    ASSERT_TRUE(load_events());
    ASSERT_EQ(pending_exit.event, 0);

    EXPECT_FALSE(poll(kNoon));
    const std::string found = line("Semaphore DONE.FLG found, errorlevel 30, at 250619 12:00:00") + "\r12:00:00  ";
    ASSERT_EQ(out(), found);
    EXPECT_FALSE(fire(kNoon + 1)) << "not taken: every later start would end on it at once";
    const std::string given_up = found + line("Unable to delete '" + dir.path() + "/DONE.FLG' : Access denied") +
                                 "\r12:00:01  " + line("Next event: 0, errorlevel  40, at 250619 12:05") +
                                 "\r12:00:01  ";
    EXPECT_EQ(out(), given_up);
    EXPECT_FALSE(fake::host.breaks_held);
    EXPECT_EQ(pending_exit.event, 0) << "the event schedule is back";
    EXPECT_EQ(pending_exit.due, kNoon + 300);
    EXPECT_EQ(scheduled_semaphore.path[0], '\0');
    for (uint32_t t = kNoon + 10; t <= kNoon + 40; t += 10) {
        EXPECT_FALSE(poll(t));
        EXPECT_FALSE(fire(t));
    }
    EXPECT_EQ(out(), given_up) << "passed by, not scheduled again";

    // Gone and written again, it is a new semaphore.
    held.undo();
    ASSERT_EQ(unlink((dir / "DONE.FLG").c_str()), 0);
    EXPECT_FALSE(poll(kNoon + 50));
    ASSERT_TRUE(file("DONE.FLG"));
    EXPECT_FALSE(poll(kNoon + 60));
    EXPECT_EQ(pending_exit.due, kNoon + 60);
    FakeExit ended{};
    ASSERT_TRUE(fire(kNoon + 60, &ended));
    EXPECT_EQ(ended.code, 30);
    EXPECT_FALSE(exists("DONE.FLG"));
}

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
        if (!poll(kNoon, &ended)) {
            EXPECT_TRUE(fire(kNoon, &ended));
        }
        EXPECT_EQ(out(), c.shown);
        EXPECT_FALSE(exists(c.name));
    }
}

}  // namespace

// ---- One directory read per scan: the decisions stay those of a search per name ----

namespace {

// The names a search of its own finds, in its order.
std::vector<std::string> search_order(const std::string& pattern) {
    std::vector<std::string> names;
    DosFindData f;
    for (int r = dos_find_first(pattern.c_str(), &f); r == 0; r = dos_find_next(&f)) names.push_back(f.name);
    return names;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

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

// The scan is planned once for the settings; whatever a test (or a
// reading of the settings) changes between two scans, the next scan
// follows the settings as they are then.
TEST_F(SemWatchTest, TheScanFollowsSettingsChangedBetweenScans) {
    ASSERT_TRUE(file("OLD.FLG") && file("NEW.FLG") && file("HOLD.FLG") && file("FDXIT2.4") && file("LATE.FLG"));
    ASSERT_TRUE(file("MOVED.FLG", 0, &elsewhere));
    enum Change { RENAMED, HELD, ADDED, REMOVED, MOVED, OTHER_TASK };
    const struct {
        Change change;
        const char* found;  // in the second scan's lines ("": no semaphore)
        bool old_found;     // OLD.FLG found again
    } cases[] = {
        {RENAMED, "Semaphore NEW.FLG found", false}, {HELD, "", false},
        {ADDED, "Semaphore LATE.FLG found", true},   {REMOVED, "", false},
        {MOVED, "Semaphore MOVED.FLG found", false}, {OTHER_TASK, "Semaphore FDXIT2.4, exiting", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.change));
        next_row();
        set_task("1");
        use_semaphore_dir(dir.path() + "/");
        ExitEntry& e = add("OLD.FLG");
        e.waittime = 100;
        EXPECT_FALSE(poll(kNoon));
        ASSERT_NE(out().find("Semaphore OLD.FLG found"), std::string::npos);
        pending_exit_clear();
        fake::reset();
        sem_reset();
        switch (c.change) {
        case RENAMED: std::snprintf(e.semaphore, sizeof e.semaphore, "NEW.FLG"); break;
        case HELD: std::snprintf(e.ifnotexist, sizeof e.ifnotexist, "HOLD.FLG"); break;
        case ADDED: add("LATE.FLG").waittime = 5; break;
        case REMOVED: exit_list = nullptr; break;
        case MOVED:
            use_semaphore_dir(elsewhere.path() + "/");
            std::snprintf(e.semaphore, sizeof e.semaphore, "MOVED.FLG");
            break;
        case OTHER_TASK: set_task("2"); break;
        }
        poll(kNoon + 10);
        if (c.found[0])
            EXPECT_NE(out().find(c.found), std::string::npos) << out();
        else
            EXPECT_EQ(out().find("Semaphore"), std::string::npos) << out();
        EXPECT_EQ(out().find("Semaphore OLD.FLG found") != std::string::npos, c.old_found) << out();
    }
}

TEST_F(SemWatchTest, EntriesBeyondTheScansWorkSpaceKeepTheirTurn) {
    // Forty entries, each due earlier than the one before: every one is
    // scheduled in its turn, also those the scan has no room for.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "DONE" + std::to_string(i) + ".FLG";
        ASSERT_TRUE(file(name));
        ExitEntry& e = add(name.c_str());
        std::snprintf(e.semaphore, sizeof e.semaphore, "%s", name.c_str());
        e.errorlevel = static_cast<int16_t>(100 + i);
        e.waittime = 1000 - i;
    }
    EXPECT_FALSE(poll(kNoon));
    EXPECT_EQ(count(out(), " found, errorlevel "), 40u);
    EXPECT_NE(out().find("Semaphore DONE39.FLG found, errorlevel 139"), std::string::npos);
    EXPECT_LT(out().find("DONE31.FLG found"), out().find("DONE32.FLG found"));
    EXPECT_EQ(pending_exit.due, kNoon + 1000 - 39);
    EXPECT_EQ(pending_exit.errorlevel, 139);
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

// ---- Where the scan runs: here on a local disk, on the worker elsewhere ----

// The decisions are the program's wherever the scan runs: the same take, the
// same report, the same schedule, and on the worker the deletion of a
// scheduled semaphore too.
TEST_F(SemWatchTest, DecisionsAreTheSameOnTheWorker) {
    for (const bool needed : {false, true}) {
        SCOPED_TRACE(needed ? "on the worker" : "here");
        next_row();
        fake::host.worker_needed = needed;
        ExitEntry& e = add("DONE.FLG");
        e.errorlevel = 30;
        e.deletesemaphore = 1;
        ASSERT_TRUE(file("DONE.FLG"));
        ASSERT_TRUE(file("FDXIT1.5"));
        Undeletable held(dir / "FDXIT1.5");
        if (!held.ok()) GTEST_SKIP() << "no file can be made undeletable here";
        EXPECT_FALSE(poll(kNoon));
        const std::string scanned =
            line("Unable to delete '" + dir.path() + "/FDXIT1.5' : Access denied") + "\r12:00:00  " +
            line("Semaphore DONE.FLG found, errorlevel 30, at 250619 12:00:00") + "\r12:00:00  ";
        EXPECT_EQ(out(), scanned);
        EXPECT_FALSE(fake::host.breaks_held);
        FakeExit ended{};
        ASSERT_TRUE(fire(kNoon + 1, &ended));
        EXPECT_EQ(ended.code, 30);
        EXPECT_FALSE(exists("DONE.FLG"));
        EXPECT_EQ(out(), scanned + line("Semaphore " + dir.path() + "/DONE.FLG, exiting with errorlevel 30"));
        EXPECT_EQ(fake::host.worker_posts, needed ? 2 : 0) << "the scan and the deletion";
        held.undo();
        fake::reset();
        fake::host.worker_needed = needed;
        ASSERT_TRUE(poll(kNoon + 70, &ended));
        EXPECT_EQ(ended.code, 5);
        EXPECT_EQ(out(), line("Semaphore FDXIT1.5, exiting with errorlevel 5"));
        EXPECT_TRUE(fake::host.breaks_held) << "the take and its exit go together";
    }
}

// A scheduled semaphore's deletion waits for a scan that is out: it has not
// started, so the breaks and the keys stay free meanwhile.
TEST_F(SemWatchTest, ScheduledDeletionWaitsForAScanThatIsOut) {
    ExitEntry& e = add("DONE.FLG");
    e.errorlevel = 30;
    e.waittime = 5;
    e.deletesemaphore = 1;
    ASSERT_TRUE(file("DONE.FLG"));
    fake::host.worker_needed = true;
    EXPECT_FALSE(poll(kNoon));
    ASSERT_EQ(pending_exit.due, kNoon + 5);
    fake::host.worker_holds = true;
    EXPECT_FALSE(poll(kNoon + 10));  // the next scan, out
    EXPECT_FALSE(fire(kNoon + 11));
    EXPECT_FALSE(fake::host.breaks_held);
    EXPECT_TRUE(exists("DONE.FLG"));
    EXPECT_TRUE(sem_exit_scheduled()) << "the exit waits its turn, it is not dropped";
    fake::host.worker_holds = false;
    EXPECT_FALSE(poll(kNoon + 12));  // back
    FakeExit ended{};
    ASSERT_TRUE(fire(kNoon + 13, &ended));
    EXPECT_EQ(ended.code, 30);
    EXPECT_FALSE(exists("DONE.FLG"));
}

// ---- A directory that does not answer: the scan is out, the watch waits for it ----

TEST_F(SemWatchTest, ScanOutIsReportedOnceAndNoOtherStartsMeanwhile) {
    fake::host.worker_needed = fake::host.worker_holds = true;
    ASSERT_FALSE(poll(kNoon));
    // Nine passes without a word, the tenth says so, and never again.
    for (uint32_t t = kNoon + 1; t < kNoon + 10; ++t) ASSERT_FALSE(poll(t));
    EXPECT_EQ(out(), "");
    for (uint32_t t = kNoon + 10; t < kNoon + 40; ++t) ASSERT_FALSE(poll(t));
    char shown[CON_PLAIN_SIZE];
    EXPECT_EQ(out(),
              line(std::string(con_plain(semaphore_dir, shown, sizeof shown)) + " : Not responding") + "\r12:00:10  ");
    EXPECT_EQ(fake::host.worker_posts, 1) << "a scan was started while one was out";
    // The exit semaphore that came meanwhile is the scan's when it is back.
    ASSERT_TRUE(file("FDXIT1.5"));
    fake::host.worker_holds = false;
    FakeExit ended{};
    ASSERT_TRUE(poll(kNoon + 40, &ended));
    EXPECT_EQ(ended.code, 5);
    EXPECT_FALSE(exists("FDXIT1.5"));
}

TEST_F(SemWatchTest, ScanBackLateDecidesAsOfItsStart) {
    // Found by the scan of 12:00:00 that came back at 12:00:25: due 60
    // seconds after the scan, its line behind the clock of the pass.
    ExitEntry& e = add("DONE.FLG");
    e.errorlevel = 30;
    e.waittime = 60;
    ASSERT_TRUE(file("DONE.FLG"));
    fake::host.worker_needed = fake::host.worker_holds = true;
    for (uint32_t t = kNoon; t < kNoon + 25; ++t) ASSERT_FALSE(poll(t));
    fake::host.worker_holds = false;
    fake::host.all_bytes.clear();
    ASSERT_FALSE(poll(kNoon + 25));
    EXPECT_EQ(out(), line("Semaphore DONE.FLG found, errorlevel 30, at 250619 12:01:00") + "\r12:00:25  ");
    EXPECT_EQ(pending_exit.due, kNoon + 60);
    // The next scan was due long ago: it follows at once, and finds the
    // exit scheduled already.
    fake::host.all_bytes.clear();
    ASSERT_FALSE(poll(kNoon + 26));
    EXPECT_EQ(fake::host.worker_posts, 2);
    EXPECT_EQ(out(), "");
}

TEST_F(SemWatchTest, DirectoryThatDoesNotAnswerIsNamedAsGiven) {
    const std::string long_dir = "C:\\" + std::string(100, 'D') + "\\";  // beyond a searched name's limits
    const struct {
        std::string dir;
        std::string shown;
    } cases[] = {
        {"C:\\SEM\\", "C:\\SEM\\"},
        {"D:", "D:"},
        {"", "."},  // the current directory
        {long_dir, long_dir},
        {"C:\\\x1b[2J\\", "C:\\?[2J\\"},  // as data, never as control bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        next_row();
        use_semaphore_dir(c.dir);
        fake::host.worker_needed = fake::host.worker_holds = true;
        for (uint32_t t = kNoon; t <= kNoon + 10; ++t) ASSERT_FALSE(poll(t));
        EXPECT_EQ(out(), line(c.shown + " : Not responding") + "\r12:00:10  ");
    }
}
