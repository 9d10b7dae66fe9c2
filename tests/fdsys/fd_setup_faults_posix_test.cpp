// A pipe where the FD system file should be: never opened as a file, so
// that a pipe without a writer does not hold the program up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fd_setup_faults_fixture.h"

namespace {

TEST_F(SystemFileFault, PipeIsNoSystemFile) {
    ASSERT_EQ(0, mkfifo(setup_path().c_str(), 0600));
    bool accepted = true;
    EXPECT_EQ(read_setup(&accepted), "Unable to open 'SETUP.FD' : Access denied\r\r\n");
    EXPECT_FALSE(accepted);
}

}  // namespace
