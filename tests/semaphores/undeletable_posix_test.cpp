// Semaphore files that can't be deleted (POSIX permissions, or the
// immutable flag for root): reported once, passed by, taken once they can
// be; and the same decisions wherever the scan runs.
#include "semaphores/undeletable.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "events/load_events.h"
#include "fixtures/event_writer.h"
#include "sem_fixture.h"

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
    load_events();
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
    ASSERT_TRUE(remove("DONE.FLG"));
    EXPECT_FALSE(poll(kNoon + 50));
    ASSERT_TRUE(file("DONE.FLG"));
    EXPECT_FALSE(poll(kNoon + 60));
    EXPECT_EQ(pending_exit.due, kNoon + 60);
    FakeExit ended{};
    ASSERT_TRUE(fire(kNoon + 60, &ended));
    EXPECT_EQ(ended.code, 30);
    EXPECT_FALSE(exists("DONE.FLG"));
}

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

}  // namespace
