#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/dos_error.h"
#include "platform/dos_file.h"
#include "support/scratch_dir.h"

namespace {

class FileHandleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.ok());
        ASSERT_TRUE(root.mkdir("fd") && root.write("fd/event1.fd", "0123456789"));
        drive_c.set(root.path());
        dos_error_number = 0;
    }

    scratch::Dir root;
    scratch::Env drive_c{"TARVIK_DRIVE_C"};
    const char* event = "C:\\FD\\EVENT1.FD";
};

TEST_F(FileHandleTest, ReadSeekWriteThroughADosPath) {
    const int h = dos_open(event, DOS_ACCESS_READWRITE | DOS_SHARE_DENY_WRITE);
    ASSERT_GE(h, 0);
    EXPECT_NE(0, fcntl(h, F_GETFD) & FD_CLOEXEC);
    char buf[16] = {};
    EXPECT_EQ(4, dos_read(h, buf, 4));
    EXPECT_STREQ("0123", buf);
    EXPECT_EQ(10, dos_seek(h, 0, DOS_SEEK_END));
    EXPECT_EQ(7, dos_seek(h, -3, DOS_SEEK_CUR));
    EXPECT_EQ(2, dos_write(h, "ab", 2));
    EXPECT_EQ(2, dos_seek(h, 2, DOS_SEEK_SET));
    EXPECT_EQ(8, dos_read(h, buf, sizeof buf));
    EXPECT_EQ("23456ab9", std::string(buf, 8));
    EXPECT_EQ(0, dos_read(h, buf, sizeof buf));
    EXPECT_EQ(0, dos_close(h));
    EXPECT_EQ(0, dos_error_number) << "success leaves the error number alone";
}

TEST_F(FileHandleTest, FailuresLeaveTheTranslatedErrorNumber) {
    ASSERT_EQ(0, mkfifo((root / "fd/pipe").c_str(), 0644));
    ASSERT_EQ(0, symlink("event1.fd", (root / "fd/link").c_str()));
    ASSERT_EQ(0, symlink("missing", (root / "fd/dangling").c_str()));
    const struct {
        const char* path;
        int mode;
        int number;  // 0: opens
    } cases[] = {
        {"C:\\FD\\EVENT2.FD", DOS_ACCESS_READ, 2},
        {"C:\\NODIR\\EVENT1.FD", DOS_ACCESS_READ, 2},
        {"Q:\\FD\\EVENT1.FD", DOS_ACCESS_READ, 2},
        {"C:\\FD", DOS_ACCESS_READ, 5},
        {"C:\\FD", DOS_ACCESS_READWRITE, 5},
        {"C:\\FD\\PIPE", DOS_ACCESS_READ, 5},
        {"/dev/null", DOS_ACCESS_READ, 5},
        {"C:\\FD\\LINK", DOS_ACCESS_READ, 0},
        {"C:\\FD\\DANGLING", DOS_ACCESS_READ, 2},
        {"C:\\FD\\EVENT1.FD", 0x03, 5},                        // no such access
        {"C:\\FD\\EVENT1.FD", 0x50, 5},                        // no such sharing mode
        {"C:\\FD\\EVENT1.FD", 0x08, 5},                        // reserved bit
        {"C:\\FD\\EVENT1.FD", 0x80 | DOS_SHARE_DENY_NONE, 0},  // not inherited: fine
    };
    for (const auto& c : cases) {
        dos_error_number = -1;
        const int h = dos_open(c.path, c.mode);
        if (c.number == 0) {
            EXPECT_GE(h, 0) << c.path;
            EXPECT_EQ(-1, dos_error_number) << c.path;
            if (h >= 0) dos_close(h);
        } else {
            EXPECT_EQ(-1, h) << c.path;
            EXPECT_EQ(c.number, dos_error_number) << c.path;
        }
    }
}

TEST_F(FileHandleTest, OpenedFilesRefuseWhatTheirHandleDoesNotAllow) {
    const int h = dos_open(event, DOS_ACCESS_READ);
    ASSERT_GE(h, 0);
    EXPECT_EQ(-1, dos_write(h, "x", 1));
    EXPECT_EQ(5, dos_error_number);
    EXPECT_EQ(-1, dos_seek(h, -1, DOS_SEEK_SET));
    EXPECT_EQ(22, dos_error_number);
    dos_error_number = 0;
    EXPECT_EQ(-1, dos_seek(h, 0, 3));
    EXPECT_EQ(22, dos_error_number);
    EXPECT_EQ(0, dos_close(h));

    dos_error_number = 0;
    EXPECT_EQ(-1, dos_close(h));
    EXPECT_EQ(6, dos_error_number);
    char c;
    dos_error_number = 0;
    EXPECT_EQ(-1, dos_read(h, &c, 1));
    EXPECT_EQ(6, dos_error_number);
}

TEST_F(FileHandleTest, SharingModesOfTwoOpens) {
    const int R = DOS_ACCESS_READ, W = DOS_ACCESS_WRITE, RW = DOS_ACCESS_READWRITE;
    const struct {
        int first;
        int second;
        bool second_opens;
    } cases[] = {
        {R | DOS_SHARE_DENY_WRITE, R | DOS_SHARE_DENY_WRITE, true},
        {R | DOS_SHARE_DENY_WRITE, R | DOS_SHARE_DENY_NONE, true},
        {R | DOS_SHARE_DENY_WRITE, R | DOS_SHARE_COMPAT, true},
        {R | DOS_SHARE_DENY_WRITE, W | DOS_SHARE_DENY_NONE, false},
        {R | DOS_SHARE_DENY_WRITE, RW | DOS_SHARE_DENY_WRITE, false},
        {R | DOS_SHARE_DENY_WRITE, R | DOS_SHARE_DENY_ALL, false},
        {R | DOS_SHARE_DENY_ALL, R | DOS_SHARE_DENY_NONE, false},
        {R | DOS_SHARE_DENY_ALL, R | DOS_SHARE_DENY_WRITE, false},
        {RW | DOS_SHARE_DENY_ALL, RW | DOS_SHARE_DENY_ALL, false},
        {R | DOS_SHARE_DENY_READ, R | DOS_SHARE_DENY_NONE, false},
        {RW | DOS_SHARE_DENY_NONE, RW | DOS_SHARE_DENY_NONE, true},
        {R | DOS_SHARE_COMPAT, RW | DOS_SHARE_COMPAT, true},
        {W | DOS_SHARE_DENY_WRITE, R | DOS_SHARE_DENY_NONE, true},
        {W | DOS_SHARE_DENY_WRITE, W | DOS_SHARE_DENY_NONE, false},
    };
    for (const auto& c : cases) {
        const int first = dos_open(event, c.first);
        ASSERT_GE(first, 0);
        dos_error_number = 0;
        const int second = dos_open(event, c.second);
        if (c.second_opens) {
            EXPECT_GE(second, 0) << std::hex << c.first << " then " << c.second;
        } else {
            EXPECT_EQ(-1, second) << std::hex << c.first << " then " << c.second;
            EXPECT_EQ(5, dos_error_number) << "a sharing violation shows as Access denied";
        }
        if (second >= 0) dos_close(second);
        dos_close(first);
    }
    // Closing gives the file free again, also from a lock that a second
    // description held for a handle of the wrong access.
    for (const int mode : {R | DOS_SHARE_DENY_ALL, W | DOS_SHARE_DENY_WRITE, RW | DOS_SHARE_DENY_READ}) {
        const int h = dos_open(event, mode);
        ASSERT_GE(h, 0);
        EXPECT_EQ(-1, dos_open(event, RW | DOS_SHARE_DENY_NONE)) << std::hex << mode;
        dos_close(h);
        const int again = dos_open(event, RW | DOS_SHARE_DENY_ALL);
        EXPECT_GE(again, 0) << std::hex << mode;
        dos_close(again);
    }
}

// A file system that implements locks itself may keep a description's lock
// past its close. Here a copy of the descriptor, made behind the handle's
// back, keeps the description open as such a file system keeps the lock:
// the close must still have let the sharing lock go, and a conflict must
// tell itself from a refusal by its DOS code.
TEST_F(FileHandleTest, TheSharingLockIsLetGoBeforeTheClose) {
    for (const int mode : {DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE, DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL,
                           DOS_ACCESS_READ | DOS_SHARE_DENY_ALL}) {
        const int h = dos_open(event, mode);
        ASSERT_GE(h, 0);
        EXPECT_EQ(-1, dos_open(event, DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL));
        EXPECT_EQ(32, dos_error_code) << "a conflict, not a refusal";
        const int kept = dup(h);
        ASSERT_GE(kept, 0);
        EXPECT_EQ(0, dos_close(h));
        const int again = dos_open(event, DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL);
        EXPECT_GE(again, 0) << std::hex << mode;
        if (again >= 0) dos_close(again);
        close(kept);
    }
}

TEST_F(FileHandleTest, RecordLocksOfTwoHandles) {
    const int a = dos_open(event, DOS_ACCESS_READWRITE | DOS_SHARE_DENY_NONE);
    const int b = dos_open(event, DOS_ACCESS_READWRITE | DOS_SHARE_DENY_NONE);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(0, dos_lock(a, 0, 22));
    EXPECT_EQ(-1, dos_lock(b, 21, 22));
    EXPECT_EQ(5, dos_error_number);
    EXPECT_EQ(0, dos_lock(b, 22, 22));
    EXPECT_EQ(0, dos_unlock(a, 0, 22));
    EXPECT_EQ(0, dos_lock(b, 0, 22));
    // A length of 0 locks nothing (the host would lock to the end of the file).
    EXPECT_EQ(0, dos_lock(a, 50, 0));
    EXPECT_EQ(0, dos_lock(b, 60, 1));
    EXPECT_EQ(0, dos_unlock(b, 60, 1));
    // The sharing byte lies beyond every record; a range reaching it is refused.
    dos_error_number = 0;
    EXPECT_EQ(0, dos_lock(a, 0xFFFFFFFFu, 1));
    EXPECT_EQ(-1, dos_lock(a, 0xFFFFFFFFu, 2));
    EXPECT_EQ(22, dos_error_number);
    // A read-only handle locks records too.
    const int r = dos_open(event, DOS_ACCESS_READ | DOS_SHARE_DENY_NONE);
    ASSERT_GE(r, 0);
    EXPECT_EQ(0, dos_lock(r, 100, 10));
    EXPECT_EQ(-1, dos_lock(a, 105, 1));
    EXPECT_EQ(0, dos_unlock(r, 100, 10));
    EXPECT_EQ(0, dos_lock(a, 105, 1));
    dos_close(r);
    // A record lock is no sharing lock: a deny-all opener still gets in.
    const int c = dos_open(event, DOS_ACCESS_READ | DOS_SHARE_DENY_ALL);
    EXPECT_GE(c, 0);
    if (c >= 0) dos_close(c);
    dos_close(a);
    dos_close(b);
}

// The spare handles are kept for the rest of the process, and the table is
// filled to its limit: each case runs in a child process of its own.
class SpareHandles : public FileHandleTest {
  protected:
    // What the start-up leaves free beyond the two spares: the semaphore
    // watch's directories, the keyboard's terminal, and the worker's mount
    // table and channel.
    static constexpr int WATCH = 6;
    // The table filled after the start-up, as the watch and the keyboard may.
    void fill_rest() {
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    }
    // Lowers the limit and fills the table; `free` descriptors are left.
    void fill_table(int free) {
        const struct rlimit low = {64, 64};
        if (setrlimit(RLIMIT_NOFILE, &low) != 0) fail("setrlimit");
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
        if (errno != EMFILE) fail("the table did not fill");
        for (int i = 0; i < free; ++i) {
            close(fillers.back());
            fillers.pop_back();
        }
    }
    void check(bool ok, const char* what) {
        if (!ok) problems += std::string(what) + " (error number " + std::to_string(dos_error_number) + ")\n";
    }
    static void fail(const char* what) {
        fprintf(stderr, "%s\n", what);
        _exit(2);
    }
    [[noreturn]] void finish() {
        fputs(problems.c_str(), stderr);
        _exit(problems.empty() ? 0 : 1);
    }
    static bool reads(int h, const char* text) {
        char buf[4] = {};
        return dos_seek(h, 0, DOS_SEEK_SET) == 0 && dos_read(h, buf, 4) == 4 && std::string(buf, 4) == text;
    }

    std::vector<int> fillers;
    std::string problems;
};

TEST_F(SpareHandles, OpensSucceedWhenTheTableFillsAfterwards) {
    const std::string host = root / "fd/event1.fd";
    // The DOS path needs a directory read to find "fd"; the host path doesn't.
    for (const char* path : {event, host.c_str()}) {
        EXPECT_EXIT(
            {
                fill_table(2 + WATCH);
                check(dos_keep_spare_handles() == 0, "spares kept");
                check(dos_room_for_watch() == 0, "room for the watch");
                fill_rest();
                check(open("/dev/null", O_RDONLY) < 0 && errno == EMFILE, "the table is full");
                dos_error_number = 77;
                const int a = dos_open(path, DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL);
                check(a >= 0 && reads(a, "0123"), "first open, on a spare");
                check(dos_error_number == 77, "a success leaves the error number alone");
                const int b = dos_open(path, DOS_ACCESS_READ | DOS_SHARE_DENY_NONE);
                check(b < 0 && dos_error_number == 5, "the first handle's sharing still holds");
                const int c = dos_open("C:\\FD\\MISSING.FD", DOS_ACCESS_READ);
                check(c < 0 && dos_error_number == 2, "a missing file is missing, not too many files");
                dos_close(a);
                const int d = dos_open(path, DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE);
                const int e = dos_open(path, DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE);
                check(d >= 0 && e >= 0 && reads(d, "0123") && reads(e, "0123"), "both spares in use");
                check(dos_open(path, DOS_ACCESS_READ) < 0 && dos_error_number == 4, "then the table is full");
                dos_close(e);
                const int f = dos_open(path, DOS_ACCESS_READ);
                check(f >= 0 && reads(f, "0123"), "a close gives a spare back");
                finish();
            },
            ::testing::ExitedWithCode(0), "")
            << path;
    }
}

TEST_F(SpareHandles, TheStartFailsWithoutRoomForTheSparesAndTheWatch) {
    // Which of the two is short tells the report what can't be had.
    const struct {
        int free;
        bool spares;  // the spares are had, the watch's room is not
    } cases[] = {{0, false}, {1, false}, {2, true}, {2 + WATCH - 1, true}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                const int free = c.free;
                fill_table(free);
                if (c.spares) {
                    check(dos_keep_spare_handles() == 0, "spares kept");
                    check(dos_room_for_watch() == -1 && dos_error_number == 4, "too many open files for the watch");
                } else {
                    check(dos_keep_spare_handles() == -1 && dos_error_number == 4, "too many open files");
                }
                std::vector<int> got;
                for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) got.push_back(fd);
                check(static_cast<int>(got.size()) == free, "a failure holds nothing back");
                finish();
            },
            ::testing::ExitedWithCode(0), "")
            << c.free;
    }
}

TEST_F(SpareHandles, AreNoHandlesOfTheProgram) {
    EXPECT_EXIT(
        {
            fill_table(2 + WATCH);
            std::vector<int> free_numbers;
            for (int fd = 0; fd < 64; ++fd)
                if (fcntl(fd, F_GETFD) < 0) free_numbers.push_back(fd);
            check(free_numbers.size() == 2 + WATCH, "free descriptors");
            check(dos_keep_spare_handles() == 0, "spares kept");
            // The spares took the lowest free numbers; a stray close must not free them.
            free_numbers.resize(2);
            for (const int fd : free_numbers) {
                check(dos_close(fd) == -1 && dos_error_number == 6, "a spare refuses a close");
                check(fcntl(fd, F_GETFD) >= 0, "and stays open");
            }
            finish();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
