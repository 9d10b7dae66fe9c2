/*
 * Checks which descriptors reserve_handles leaves open, by listing those of the process before and
 * after the call. The tests work on the real descriptor table, which the whole process shares. So
 * the list is taken before anything is opened, and a test that opens something ends by closing
 * whatever is not on it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/common/handle_reservation.h"
#include "platform/dos_file.h"
#include "support/scratch_dir.h"

namespace {

// F_GETFD fails on a number that is not open, so probing changes nothing. The list is in rising
// order, and two of them can be compared directly.
std::vector<int> open_descriptors() {
    std::vector<int> fds;
    for (int fd = 0; fd < 256; ++fd)
        if (fcntl(fd, F_GETFD) != -1) fds.push_back(fd);
    return fds;
}

// Closes what the reservation opened, so later tests have their descriptors.
void close_new(const std::vector<int>& before) {
    for (int fd : open_descriptors())
        if (std::find(before.begin(), before.end(), fd) == before.end()) close(fd);
}

TEST(ReserveHandles, LaterFilesGetHandlesAboveThirteen) {
    scratch::Dir dir;
    ASSERT_TRUE(dir.write("tarvik", "program"));
    const std::vector<int> before = open_descriptors();
    ASSERT_LT(before.size(), 13u) << "the test needs free handles below 13";

    reserve_handles((dir / "tarvik").c_str());
    const int h = dos_open((dir / "tarvik").c_str(), DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE);
    EXPECT_GT(h, 13);
    // Handles the program's own children don't inherit.
    EXPECT_TRUE(fcntl(13, F_GETFD) & FD_CLOEXEC);
    close_new(before);
}

TEST(ReserveHandles, TakesNoMoreThanTheDosTableWhenThirteenIsTaken) {
    scratch::Dir dir;
    ASSERT_TRUE(dir.write("tarvik", "program"));
    const std::vector<int> before = open_descriptors();
    const int blocker = open("/dev/null", O_RDONLY);
    ASSERT_GE(blocker, 0);
    ASSERT_GE(dup2(blocker, 13), 0);  // handle 13 already taken: the loop cannot stop on it

    reserve_handles((dir / "tarvik").c_str());
    // The 2 are the blocker and its copy on 13: with 3 open before and 25 now, 20 were taken.
    const size_t taken = open_descriptors().size() - before.size() - 2;
    EXPECT_EQ(taken, 20u);
    // The settings file and the rest still open.
    const int h = dos_open((dir / "tarvik").c_str(), DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE);
    EXPECT_GE(h, 0);
    close_new(before);
}

TEST(ReserveHandles, MissingProgramFileEndsTheReservationQuietly) {
    scratch::Dir dir;
    const std::vector<int> before = open_descriptors();
    reserve_handles((dir / "gone").c_str());
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
