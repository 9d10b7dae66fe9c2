// Firing with POSIX fixtures: names that differ only in letter case or hold
// control bytes, and an opener that denies nobody, which the POSIX sharing
// byte lets the marking's deny-all open pass (Windows, like DOS, does not).
#include <sys/stat.h>

#include <string>

#include "fire_fixture.h"
#include "platform/dos_file.h"
#include "semaphores/found_semaphore.h"
#include "semaphores/undeletable.h"

namespace {

const uint8_t ALL = EVENT_EVERY_DAY;

// The lock covers the record's 22 bytes only.
TEST_F(FireTest, LockOnAnotherRecordDoesNotStopTheWriteBack) {
    start({event_exit(ALL, ' ', 20, 0, 1), event_exit(ALL, ' ', 14, 30, 40, 0, 0x11), event_exit(ALL, ' ', 21, 0, 2)},
          at(2025, 6, 19, 10, 0));
    const std::string before = read_file("EVENT2.FD");
    const int holder = dos_open(path().c_str(), DOS_ACCESS_READWRITE | DOS_SHARE_DENY_NONE);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(0, dos_lock(holder, 0, 22));
    ASSERT_EQ(0, dos_lock(holder, 44, 22));
    const int code = fire(at(2025, 6, 19, 14, 30));
    dos_close(holder);
    EXPECT_EQ(40, code);
    EXPECT_EQ(with_date(before, 1, event_packed_date(2025, 6, 19)), read_file("EVENT2.FD"));
}

// What is deleted is the entry found, never what its DOS name would resolve
// to now: here a directory of the same name in another letter case.
TEST_F(FireTest, SemaphoreExitDeletesTheFileFoundBesideADirectoryOfItsName) {
    start({event_exit(ALL, ' ', 14, 30, 40)}, at(2025, 6, 19, 10, 0));
    ASSERT_TRUE(dir.write("done.flg") && dir.mkdir("DONE.FLG"));
    schedule_semaphore(dir, "DONE.FLG", at(2025, 6, 19, 11, 0), 1);
    EXPECT_EQ(30, fire(at(2025, 6, 19, 11, 0)));
    EXPECT_EQ("", read_file("done.flg"));
    struct stat st;
    EXPECT_NE(0, stat((dir / "done.flg").c_str(), &st));
    EXPECT_EQ(0, stat((dir / "DONE.FLG").c_str(), &st));
}

// A semaphore that can't be deleted would end every later start at once: its
// exit is given up for the event schedule, and the watch learns of it.
TEST_F(FireTest, UndeletableSemaphoreGivesItsExitUp) {
    start({event_exit(ALL, ' ', 14, 30, 40)}, at(2025, 6, 19, 10, 0));
    const std::string name = "\x1b[2JDONE.FLG";
    ASSERT_TRUE(dir.write(name));
    DosFoundEntry found;
    schedule_semaphore(dir, name, at(2025, 6, 19, 11, 0), 1, &found);
    // Now a directory: not the ordinary file that was found, and undeletable.
    ASSERT_EQ(0, remove((dir / name).c_str()));
    ASSERT_TRUE(dir.mkdir(name));

    EXPECT_EQ(NO_EXIT, fire(at(2025, 6, 19, 11, 0)));
    EXPECT_FALSE(fake::host.breaks_held);
    EXPECT_EQ("Unable to delete '" + dir.path() + "/?[2JDONE.FLG' : Access denied\r\r\n\r11:00:00  " +
                  "Next event: 0, errorlevel  40, at 250619 14:30\r\r\n\r11:00:00  ",
              fake::host.all_bytes);
    EXPECT_EQ(0, pending_exit.event);
    EXPECT_EQ(at(2025, 6, 19, 14, 30), pending_exit.due);
    EXPECT_STREQ("", scheduled_semaphore.path);
    EXPECT_TRUE(undeletable_known(&found)) << "the watch passes it by from now on";
}

TEST_F(FireTest, SemaphoreExitShowsItsPathWithControlBytesReplaced) {
    start({event_exit(ALL, ' ', 14, 30, 40)}, at(2025, 6, 19, 10, 0));
    ASSERT_TRUE(dir.write("A\nEvent 3, exiting with errorlevel 99\x1b]0;x\x07.FLG"));
    schedule_semaphore(dir, "A\nEvent 3, exiting with errorlevel 99\x1b]0;x\x07.FLG", at(2025, 6, 19, 11, 0), 0);
    EXPECT_EQ(30, fire(at(2025, 6, 19, 11, 0)));
    EXPECT_EQ("Semaphore " + dir.path() +
                  "/A?Event 3, exiting with errorlevel 99?]0;x?.FLG, exiting with errorlevel 30\r\r\n",
              fake::host.all_bytes);
}

// The FD directory, kept as found in lower case, made again as written
// beside it (a copy of the event file in it): the marking opens the event
// file a restart would read, and so does the reload after an occurrence
// found run already. Another spelling that is not the one as written
// changes nothing. Both levels of a directory below a kept one count.
TEST_F(FireTest, TheEventFileMarkedIsTheOneARestartReads) {
    scratch::Env drive_c{"TARVIK_DRIVE_C"};
    const uint16_t today = event_packed_date(2025, 6, 19);
    const struct {
        const char* system_dir;
        const char* kept;     // the directory of the event file at the start
        const char* made;     // made later with a copy of it
        bool copy_run_today;  // the copy holds the occurrence as run today
        const char* read;     // the directory whose file the firing reads
        int code;             // the firing's exit code
    } cases[] = {
        {"C:\\FD\\", "fd", "Fd", false, "fd", 40},
        {"C:\\FD\\", "fd", "FD", false, "FD", 40},
        {"C:\\FD\\", "fd", "FD", true, "FD", NO_EXIT},
        {"C:\\FD\\TASKS\\", "fd/tasks", "fd/TASKS", false, "fd/TASKS", 40},
        {"C:\\FD\\TASKS\\", "fd/tasks", "FD/tasks", false, "FD/tasks", 40},
        {"C:\\FD\\TASKS\\", "fd/tasks", "FD/tasks", true, "FD/tasks", NO_EXIT},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.made) + (c.copy_run_today ? ", run today" : ""));
        fake::reset();
        pending_exit_reset();
        // A drive of its own for each case: nothing kept for another applies.
        const std::string drive = "case" + std::to_string(++n) + "/";
        const std::string kept = drive + c.kept;
        ASSERT_TRUE(dir.mkdir(drive) && dir.mkdir(drive + "fd"));
        if (kept != drive + "fd") {
            ASSERT_TRUE(dir.mkdir(kept));
        }
        write_events(kept + "/EVENT2.FD", {event_exit(ALL, ' ', 14, 30, 40, 0, 0x11)});
        drive_c.set(dir / drive);
        use_system_dir(c.system_dir);
        fake::host.now = at(2025, 6, 19, 10, 0);
        ASSERT_EQ(NO_EXIT, load());
        ASSERT_EQ(std::string(c.system_dir) + "EVENT2.FD", event_file);
        const std::string before = read_file(kept + "/EVENT2.FD");

        const std::string made = drive + c.made;
        const std::string parent = made.substr(0, made.rfind('/'));
        if (parent + "/" != drive && parent != drive + "fd") {
            ASSERT_TRUE(dir.mkdir(parent));
        }
        const std::string copy = c.copy_run_today ? with_date(before, 0, today) : before;
        ASSERT_TRUE(dir.mkdir(made) && dir.write(made + "/EVENT2.FD", copy));

        EXPECT_EQ(c.code, fire(at(2025, 6, 19, 14, 30)));
        const std::string read = drive + c.read;
        const std::string other = read == kept ? made : kept;
        const std::string other_before = read == kept ? copy : before;
        const std::string read_before = read == kept ? before : copy;
        EXPECT_EQ(with_date(read_before, 0, today), read_file(read + "/EVENT2.FD"));
        EXPECT_EQ(other_before, read_file(other + "/EVENT2.FD"));
        // Not run twice: what is scheduled next is tomorrow's.
        if (c.code == NO_EXIT) {
            EXPECT_EQ(at(2025, 6, 20, 14, 30), pending_exit.due);
        }
    }
}

}  // namespace
