// Files by handle on Windows: the sharing modes are Windows' own, so they
// meet those of the FD system's other Windows programs; record locks are
// mandatory; names are found in any letter case; handles are DOS's numbers.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/dos_error.h"
#include "platform/common/dos_text.h"
#include "platform/dos_file.h"
#include "support/scratch_dir.h"
#include "win32_test.h"

namespace {

// A mode given to dos_open joins one access constant to one sharing constant with a bitwise or, as
// in R | DENY_WRITE. The tables below rely on these short names.
const int R = DOS_ACCESS_READ, W = DOS_ACCESS_WRITE, RW = DOS_ACCESS_READWRITE;
const int COMPAT = DOS_SHARE_COMPAT, DENY_ALL = DOS_SHARE_DENY_ALL, DENY_WRITE = DOS_SHARE_DENY_WRITE,
          DENY_READ = DOS_SHARE_DENY_READ, DENY_NONE = DOS_SHARE_DENY_NONE;
const int DENIED = 5;  // a sharing violation (32) as the error number shows it

// Gives each test a new directory with a 66-byte file, which the lock tests treat as three records
// of 22 bytes at offsets 0, 22 and 44. Tests that open this file go through open() and close(),
// which keep open_handles equal to the handles still to be closed.
class FileHandles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(dir.write("EVENT1.FD", std::string(66, 'x')));
        path = dir / "EVENT1.FD";
    }
    // Runs even when a failed ASSERT leaves the test early, so handles opened through open() don't
    // stay in the handle table for the next test. Results are ignored, as the test is already
    // over.
    void TearDown() override {
        for (int h : open_handles) dos_close(h);
    }
    // Only a successful open is recorded. On failure the negative result goes straight back, with
    // dos_error_number as dos_open left it for the caller to check.
    int open(int mode) {
        const int h = dos_open(path.c_str(), mode);
        if (h >= 0) open_handles.push_back(h);
        return h;
    }
    // The handle leaves the list before it is closed. If it stayed, TearDown would close the
    // number a second time, by which time it may belong to a later open.
    void close(int h) {
        for (auto it = open_handles.begin(); it != open_handles.end(); ++it)
            if (*it == h) {
                // The loop must end here, because erase makes the iterator invalid.
                open_handles.erase(it);
                break;
            }
        EXPECT_EQ(0, dos_close(h));
    }

    scratch::Dir dir;
    std::string path;
    std::vector<int> open_handles;
};

TEST_F(FileHandles, SecondOpenMeetsTheFirstOnesSharingMode) {
    struct Case {
        int first, second;
        bool opens;
    };
    // An open has to pass both ways: the first's sharing must admit the second's access, and the
    // second's sharing must admit the access the first already holds. So R | DENY_READ fails after
    // R | DENY_WRITE, although the first allows reading: the second denies the reading that the
    // first is doing.
    const Case cases[] = {
        {R | DENY_ALL, R | DENY_NONE, false},   {RW | DENY_ALL, R | COMPAT, false},
        {R | DENY_WRITE, R | DENY_WRITE, true}, {R | DENY_WRITE, R | DENY_NONE, true},
        {R | DENY_WRITE, W | DENY_NONE, false}, {R | DENY_WRITE, R | DENY_READ, false},
        {W | DENY_READ, W | DENY_NONE, true},   {W | DENY_READ, R | DENY_NONE, false},
        {RW | DENY_NONE, RW | DENY_NONE, true}, {RW | DENY_NONE, R | DENY_WRITE, false},
        {RW | DENY_NONE, R | DENY_ALL, false},  {R | COMPAT, R | DENY_WRITE, true},
        {R | COMPAT, RW | COMPAT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first 0x" << std::hex << c.first << ", second 0x" << c.second);
        const int first = open(c.first);
        ASSERT_GE(first, 0);
        // Cleared so that a 5 left by an earlier case can't pass for this one's error.
        dos_error_number = 0;
        const int second = open(c.second);
        EXPECT_EQ(c.opens, second >= 0);
        if (!c.opens) {
            EXPECT_EQ(DENIED, dos_error_number);
        }
        // Both handles must be gone before the next case, or its first open would meet the sharing
        // of this one.
        if (second >= 0) close(second);
        close(first);
    }
}

TEST_F(FileHandles, OpensMeetTheSharingOfOtherWindowsPrograms) {
    struct Case {
        DWORD access, share;  // how the other program holds the file
        int mode;
        bool opens;
    };
    const DWORD GR = GENERIC_READ, GW = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
    // The same two-way rule, with the first holder now given in Windows' own flags. With GR and SR
    // | SW, the holder would admit RW, but DENY_ALL doesn't admit the holder's reading, so the
    // open fails; with DENY_NONE it succeeds.
    const Case cases[] = {
        {GR | GW, 0, R | DENY_NONE, false},  // an editor holding it alone
        {GR, SR, R | DENY_WRITE, true},      // a reader keeping writers out
        {GR, SR, R | COMPAT, true},
        {GR, SR, RW | DENY_ALL, false},       // the marking of an event
        {GR, SR | SW, RW | DENY_ALL, false},  // even beside a reader that lets everyone in
        {GR, SR | SW, RW | DENY_NONE, true},
        {GW, SR | SW, R | DENY_WRITE, false},  // a writer, whom deny-write keeps out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "access 0x" << std::hex << c.access << " share " << c.share << " mode 0x"
                                        << c.mode);
        win32_test::OtherProgram other(path, c.access, c.share);
        // Without this, a case that expects success could pass with nobody else holding the file.
        ASSERT_TRUE(other.ok());
        dos_error_number = 0;
        const int h = open(c.mode);
        EXPECT_EQ(c.opens, h >= 0);
        if (!c.opens) {
            EXPECT_EQ(DENIED, dos_error_number);
        }
        if (h >= 0) close(h);
    }
    // And the other way round: the program's deny-all keeps the others out.
    const int mine = open(RW | DENY_ALL);
    ASSERT_GE(mine, 0);
    // The reader itself shares both reading and writing, so only the deny-all of the handle above
    // can refuse it.
    win32_test::OtherProgram reader(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_FALSE(reader.ok());
    // Reads the thread's last error as the failed open left it; another Windows call put in
    // between could replace it.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
}

TEST_F(FileHandles, RecordLocksKeepOtherHandlesLocksOut) {
    const int holder = open(RW | DENY_NONE);
    const int other = open(RW | DENY_NONE);
    ASSERT_GE(holder, 0);
    ASSERT_GE(other, 0);
    // Locks bytes 22 to 43, the middle record.
    ASSERT_EQ(0, dos_lock(holder, 22, 22));
    struct Range {
        uint32_t offset, length;
        bool free;
    };
    // The ranges test the edges: 0+22 ends at byte 21 and 44+22 starts just past the lock, so both
    // are free. 40+10 overlaps bytes 40 to 43, and 10+13 reaches only byte 22, yet one shared byte
    // is enough to refuse it.
    const Range ranges[] = {{0, 22, true}, {22, 22, false}, {40, 10, false}, {10, 13, false}, {44, 22, true}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(testing::Message() << "bytes " << r.offset << "+" << r.length);
        dos_error_number = 0;
        EXPECT_EQ(r.free ? 0 : -1, dos_lock(other, r.offset, r.length));
        if (r.free) {
            // Released at once: if 0+22 stayed locked, the later range 10+13 would overlap that as
            // well, and its refusal would no longer point to the holder's lock.
            EXPECT_EQ(0, dos_unlock(other, r.offset, r.length));
        } else {
            EXPECT_EQ(DENIED, dos_error_number);  // a lock violation (33) as the error number shows it
        }
    }
    // Only the range locked can be unlocked; then it is free.
    EXPECT_EQ(-1, dos_unlock(holder, 22, 10));
    EXPECT_EQ(0, dos_unlock(holder, 22, 22));
    EXPECT_EQ(0, dos_lock(other, 22, 22));
}

TEST_F(FileHandles, RecordLocksKeepOtherHandlesReadsAndWritesOut) {
    if (win32_test::under_wine()) GTEST_SKIP() << "wine's record locks bind other locks only, not reads and writes";
    const int holder = open(RW | DENY_NONE);
    const int other = open(RW | DENY_NONE);
    ASSERT_GE(holder, 0);
    ASSERT_GE(other, 0);
    ASSERT_EQ(0, dos_lock(holder, 22, 22));
    char buf[22];
    struct Access {
        uint32_t offset, length;
        bool allowed;
    };
    // 30+4 lies wholly inside the locked record, so touching part of it is refused just as
    // touching all of it is.
    const Access accesses[] = {{0, 22, true}, {22, 22, false}, {30, 4, false}, {44, 22, true}};
    for (const Access& a : accesses) {
        SCOPED_TRACE(testing::Message() << "bytes " << a.offset << "+" << a.length);
        ASSERT_EQ(static_cast<int32_t>(a.offset), dos_seek(other, static_cast<int32_t>(a.offset), DOS_SEEK_SET));
        dos_error_number = 0;
        EXPECT_EQ(a.allowed ? static_cast<int>(a.length) : -1, dos_read(other, buf, a.length));
        if (!a.allowed) {
            EXPECT_EQ(DENIED, dos_error_number);
        }
        // A read moves the position: after reading 0+22 it stands at 22, and the write would land
        // on the locked record instead of the range under test.
        ASSERT_EQ(static_cast<int32_t>(a.offset), dos_seek(other, static_cast<int32_t>(a.offset), DOS_SEEK_SET));
        EXPECT_EQ(a.allowed ? static_cast<int>(a.length) : -1, dos_write(other, "yyyyyyyyyyyyyyyyyyyyyy", a.length));
    }
    // The holder itself reads and writes its record; once unlocked, so do others.
    ASSERT_EQ(22, dos_seek(holder, 22, DOS_SEEK_SET));
    EXPECT_EQ(22, dos_write(holder, "MMMMMMMMMMMMMMMMMMMMMM", 22));
    EXPECT_EQ(0, dos_unlock(holder, 22, 22));
    ASSERT_EQ(22, dos_seek(other, 22, DOS_SEEK_SET));
    EXPECT_EQ(22, dos_read(other, buf, 22));
    // The length is given because buf has no terminating zero. Finding M shows that the holder's
    // write reached the file while its lock was in force.
    EXPECT_EQ(std::string(22, 'M'), std::string(buf, 22));
}

TEST_F(FileHandles, ClosingAHandleDropsItsLocks) {
    const int holder = open(RW | DENY_NONE);
    const int other = open(RW | DENY_NONE);
    ASSERT_GE(holder, 0);
    ASSERT_GE(other, 0);
    ASSERT_EQ(0, dos_lock(holder, 0, 22));
    // This refusal shows the lock is in force, so the success at the end can only come from
    // closing the holder, which never calls dos_unlock.
    EXPECT_EQ(-1, dos_lock(other, 0, 22));
    close(holder);
    EXPECT_EQ(0, dos_lock(other, 0, 22));
}

TEST_F(FileHandles, NamesAreFoundInAnyLetterCaseAndWithEitherSeparator) {
    ASSERT_TRUE(dir.mkdir("Fd"));
    ASSERT_TRUE(dir.write("Fd\\Event2.Fd", "abc"));
    const std::string names[] = {dir / "FD\\EVENT2.FD", dir / "fd\\event2.fd", dir / "Fd/eVeNt2.fD"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The fixture's open() knows only EVENT1.FD, so this handle is opened directly and closed
        // by the loop itself.
        const int h = dos_open(name.c_str(), R | DENY_NONE);
        ASSERT_GE(h, 0);
        // Four zeroed bytes for a three-byte file: the read stops at 3, and the last zero ends the
        // string for the comparison.
        char buf[4] = {};
        EXPECT_EQ(3, dos_read(h, buf, sizeof buf));
        EXPECT_STREQ("abc", buf);
        EXPECT_EQ(0, dos_close(h));
    }
}

TEST_F(FileHandles, HandlesAreDosNumbersFromFiveUpToTheTablesEnd) {
    std::vector<int> got;
    // Opens the same file until it is refused. DENY_NONE lets the handles stand side by side, so
    // the table's size is what stops the loop, after handles 5 to 19.
    for (int h; (h = open(R | DENY_NONE)) >= 0;) got.push_back(h);
    EXPECT_EQ(4, dos_error_number);  // too many open files
    ASSERT_EQ(15u, got.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(static_cast<int>(5 + i), got[i]);
    // got[3] is handle 8. With the table otherwise full it is the one free number, so the next
    // open must return it.
    close(got[3]);
    EXPECT_EQ(got[3], open(R | DENY_NONE));
    // Both calls are made with all fifteen handles in use again.
    EXPECT_EQ(0, dos_keep_spare_handles());
    EXPECT_EQ(0, dos_room_for_watch());
    // Numbers that name no open file.
    for (int h : {-1, 0, 1, 4, 20, 255}) {
        // 4 and 20 are the numbers just outside the range 5 to 19.
        SCOPED_TRACE(h);
        dos_error_number = 0;
        EXPECT_EQ(-1, dos_close(h));
        EXPECT_EQ(6, dos_error_number);
    }
}

TEST_F(FileHandles, OnlyOrdinaryFilesOpen) {
    ASSERT_TRUE(dir.mkdir("sub"));
    struct Case {
        std::string path;
        int text_code;     // the DOS code of a text stream, untranslated
        int handle_error;  // the error number of an open by handle
    };
    // Only the last row tells the two kinds of open apart: for a missing directory a text stream
    // gives 3, while an open by handle gives 2, as for a missing file.
    const Case cases[] = {
        {dir / "sub", 5, 5},
        {"NUL", 5, 5},
        {dir / "missing.fd", 2, 2},
        {dir / "nodir\\x.fd", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        dos_error_number = 0;
        EXPECT_EQ(-1, dos_open(c.path.c_str(), R | DENY_NONE));
        EXPECT_EQ(c.handle_error, dos_error_number);
        DosTextFile f;
        // Cleared again, since the open by handle has just set it, and in most rows to the very
        // number expected here.
        dos_error_number = 0;
        EXPECT_EQ(nullptr, dos_text_open(c.path.c_str(), &f));
        EXPECT_EQ(c.text_code, dos_error_number);
    }
}

TEST_F(FileHandles, TextStreamsDropCarriageReturnsAndEndAtCtrlZ) {
    // The literal is split after \x1A because a hex escape takes every hex digit that follows, and
    // c is one.
    ASSERT_TRUE(dir.write("tarvik.cfg", std::string("a\r\nb\r\r\n\x1A"
                                                    "c")));
    DosTextFile f;
    ASSERT_NE(nullptr, dos_text_open((dir / "TARVIK.CFG").c_str(), &f));
    std::string text;
    // c is an int so that the negative end mark stays distinct from a character. Each carriage
    // return is dropped, even two in a row, and reading stops at 0x1A, so the final c never
    // appears.
    for (int c; (c = dos_text_getc(&f)) >= 0;) text += static_cast<char>(c);
    dos_text_close(&f);
    EXPECT_EQ("a\nb\n", text);
    // A text stream reads with compatibility sharing: a writer that denies
    // reading keeps it out.
    win32_test::OtherProgram writer(dir / "tarvik.cfg", GENERIC_WRITE, FILE_SHARE_WRITE);
    // The writer shares writing but not reading, which is what shuts the text stream out.
    ASSERT_TRUE(writer.ok());
    dos_error_number = 0;
    EXPECT_EQ(nullptr, dos_text_open((dir / "tarvik.cfg").c_str(), &f));
    // A text stream shows the sharing violation as 32, where an open by handle shows 5.
    EXPECT_EQ(32, dos_error_number);
}

TEST_F(FileHandles, SeekReportsPositionsAndRefusesBadOnes) {
    const int h = open(RW | DENY_NONE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(66, dos_seek(h, 0, DOS_SEEK_END));
    // Counted from the end reached above: 66 - 6 = 60.
    EXPECT_EQ(60, dos_seek(h, -6, DOS_SEEK_CUR));
    EXPECT_EQ(-1, dos_seek(h, -1, DOS_SEEK_SET));
    EXPECT_EQ(22, dos_error_number);  // invalid parameter
    EXPECT_EQ(-1, dos_seek(h, 0, 3));
    // Opened beside the read-write handle with DENY_NONE on both, so the write below is refused
    // for this handle's own read access and not for sharing.
    const int read_only = open(R | DENY_NONE);
    ASSERT_GE(read_only, 0);
    dos_error_number = 0;
    EXPECT_EQ(-1, dos_write(read_only, "x", 1));
    EXPECT_EQ(5, dos_error_number);
}

}  // namespace
