/*
 * Tests text streams against real descriptors in a scratch folder: the code a failed open leaves,
 * how an open gets on with another holder's sharing mode, and what closing or a read error does to
 * the handle. The error number outlives each call, so tests set it just before the open they
 * check. Leaks show as a change in the lowest free descriptor, so nothing else may stay open
 * between the two readings.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/common/dos_error.h"
#include "platform/common/dos_text.h"
#include "platform/dos_file.h"
#include "support/lowest_descriptor.h"
#include "support/scratch_dir.h"
#include "support/text_read.h"

namespace {

// gtest builds a new fixture for each test, so no test sees another's files; a failed SetUp skips
// the test body.
class TextStream : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    scratch::Dir dir;
};

TEST_F(TextStream, AFailedOpenKeepsTheDosCodeItself) {
    ASSERT_TRUE(dir.mkdir("adir"));
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        int code;
    } cases[] = {
        {dir / "missing.cfg", 2},  {dir / "nodir/missing.cfg", 3},
        {"Q:\\NODRIVE\\X.CFG", 3}, {dir / "adir", 5},  // ordinary files only
        {dir / "fifo", 5},                             // and without waiting for a writer
    };
    for (const auto& c : cases) {
        // Reset for each case: neighbours expect the same code, so a stale 3 or 5 could pass for a
        // fresh one.
        dos_error_number = 0;
        DosTextFile f;
        EXPECT_EQ(dos_text_open(c.path.c_str(), &f), nullptr) << c.path;
        EXPECT_EQ(dos_error_number, c.code) << c.path;
        // The failed open must leave f in a state that reads as ended, since both calls below use
        // it.
        EXPECT_EQ(dos_text_getc(&f), -1) << c.path;
        dos_text_close(&f);  // harmless on a failed open
    }
}

TEST_F(TextStream, OpensWithTheSharingOfAReader) {
    // Another opener's sharing mode against a text stream, which reads with
    // compatibility sharing; a conflict leaves DOS code 32 itself.
    ASSERT_TRUE(dir.write("t.cfg", "x"));
    const std::string path = dir / "t.cfg";
    const struct {
        int holder;  // -1: nobody holds the file
        int code;    // 0: opens
    } cases[] = {
        {-1, 0},
        {DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL, 32},
        {DOS_ACCESS_READ | DOS_SHARE_DENY_ALL, 32},
        {DOS_ACCESS_READ | DOS_SHARE_DENY_READ, 32},
        {DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE, 0},
        {DOS_ACCESS_WRITE | DOS_SHARE_DENY_WRITE, 0},
        {DOS_ACCESS_READWRITE | DOS_SHARE_DENY_NONE, 0},
    };
    for (const auto& c : cases) {
        const int held = c.holder < 0 ? -1 : dos_open(path.c_str(), c.holder);
        if (c.holder >= 0) {
            ASSERT_GE(held, 0) << std::hex << c.holder;
        }
        // Taken after the holder is open, so only a descriptor left by the refused open can change
        // it.
        const int fd = lowest_free_fd();
        dos_error_number = 0;
        DosTextFile f;
        if (c.code == 0) {
            ASSERT_EQ(dos_text_open(path.c_str(), &f), &f) << std::hex << c.holder;
            EXPECT_EQ(read_all(&f), "x");
            EXPECT_EQ(dos_error_number, 0);
        } else {
            EXPECT_EQ(dos_text_open(path.c_str(), &f), nullptr) << std::hex << c.holder;
            EXPECT_EQ(dos_error_number, c.code) << std::hex << c.holder;
            EXPECT_EQ(dos_text_getc(&f), -1);
            EXPECT_EQ(lowest_free_fd(), fd) << "the refused descriptor is closed";
        }
        dos_text_close(&f);
        // Released before the next case, whose own dos_open could otherwise meet this sharing
        // mode.
        if (held >= 0) dos_close(held);
    }
}

TEST_F(TextStream, SuccessLeavesTheErrorNumberAndCloseFreesTheHandle) {
    ASSERT_TRUE(dir.write("t.txt", "abc"));
    const int fd = lowest_free_fd();
    // A nonzero start also catches a successful open that resets the number to 0.
    dos_error_number = 77;
    DosTextFile f;
    ASSERT_NE(dos_text_open((dir / "t.txt").c_str(), &f), nullptr);
    EXPECT_EQ(dos_error_number, 77);
    EXPECT_EQ(dos_text_getc(&f), 'a');
    dos_text_close(&f);
    EXPECT_EQ(lowest_free_fd(), fd);
    EXPECT_EQ(dos_text_getc(&f), -1);
    dos_text_close(&f);  // twice is harmless
    EXPECT_EQ(lowest_free_fd(), fd);
}

TEST_F(TextStream, AReadErrorEndsTheFile) {
    ASSERT_TRUE(dir.write("t.txt", std::string(600, 'a')));
    DosTextFile f;
    ASSERT_NE(dos_text_open((dir / "t.txt").c_str(), &f), nullptr);
    EXPECT_EQ(dos_text_getc(&f), 'a');
    // The descriptor now refuses reading: the rest of the buffer is still
    // delivered, then the failing refill ends the file.
    const int write_only = open("/dev/null", O_WRONLY);
    ASSERT_GE(write_only, 0);
    // The stream keeps its handle number, which now refers to the write-only file, so its next
    // read fails.
    ASSERT_EQ(dup2(write_only, f.handle), f.handle);
    close(write_only);
    // The first getc buffered 512 of the 600 bytes and returned one; 511 remain, and the last 88
    // never arrive.
    EXPECT_EQ(read_all(&f), std::string(511, 'a'));
    dos_text_close(&f);
}

}  // namespace
