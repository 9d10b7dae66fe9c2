// FD system files that others write, in forms they should not have:
// truncated, empty, huge, a directory (a pipe: fd_setup_faults_posix_test.cpp);
// directories and FD values longer than the buffers that receive them. Run
// under the sanitizers too, where a write past any buffer fails the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "fakes/fake_host.h"
#include "fd_setup_faults_fixture.h"
#include "fdsys/fd_setup.h"
#include "fixtures/setup_writer.h"
#include "support/scratch_dir.h"

namespace {

using fake::device;

TEST_F(SystemFileFault, TruncatedOrEmpty) {
    const struct {
        size_t length;
        const std::string& report;
    } cases[] = {
        {0, kFingerprint},                   // empty
        {3, kFingerprint},                   // in the fingerprint
        {7, kModified},                      // fingerprint and revision only
        {FD_OFS_SYSTEM_DIR + 2, kModified},  // in the middle of a directory
        {FD_SETUP_SIZE - 1, kModified},      // the last checksum byte missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        fake::reset();
        write_valid(c.length);
        bool accepted = true;
        EXPECT_EQ(read_setup(&accepted), c.report);
        EXPECT_FALSE(accepted);
    }
}

TEST_F(SystemFileFault, HugeFileIsReadForItsFirstBlockOnly) {
    // A valid block followed by 256 MB (a hole, so the test stays small on
    // disk): accepted; the same size of zeros: the fingerprint report.
    write_valid(FD_SETUP_SIZE);
    ASSERT_EQ(0, truncate(setup_path().c_str(), 256L << 20));
    bool accepted = false;
    EXPECT_EQ(read_setup(&accepted), "");
    EXPECT_TRUE(accepted);

    fake::reset();
    ASSERT_EQ(0, truncate(setup_path().c_str(), 0));
    ASSERT_EQ(0, truncate(setup_path().c_str(), 256L << 20));
    EXPECT_EQ(read_setup(&accepted), kFingerprint);
    EXPECT_FALSE(accepted);
}

TEST_F(SystemFileFault, DirectoryIsNoSystemFile) {
    // Something stands at that name, so its failure is the one reported, and
    // no other SETUP.FD is looked for.
    ASSERT_TRUE(dir.mkdir("fd/SETUP.FD"));
    bool accepted = true;
    EXPECT_EQ(read_setup(&accepted), "Unable to open 'SETUP.FD' : Access denied\r\r\n");
    EXPECT_FALSE(accepted);
}

TEST_F(SystemFileFault, FdValueLongerThanThePathBuffer) {
    // The path buffer holds 81 characters: FD, a backslash and SETUP.FD.
    // A value that just fits is used; one character more is not cut (that
    // would name another directory): the current directory is tried.
    std::string d = dir / "fd";
    const size_t fits = 81 - 1 - strlen("SETUP.FD");
    ASSERT_LT(d.size() + 2, fits) << "scratch directory path too long for this test";
    d += "/" + std::string(fits - d.size() - 1, 'L');
    ASSERT_EQ(d.size(), fits);
    ASSERT_TRUE(std::filesystem::create_directory(d));
    SetupFields fields = setup_fields("C:\\FD\\");
    ASSERT_EQ(0, setup_file_write((d + "/SETUP.FD").c_str(), fields));

    fd.set(d);
    bool accepted = false;
    EXPECT_EQ(read_setup(&accepted), "");
    EXPECT_TRUE(accepted);

    fake::reset();
    fd.set(d + "/");  // the separator typed: still fits
    EXPECT_EQ(read_setup(&accepted), "");
    EXPECT_TRUE(accepted);

    fake::reset();
    fd.set(d + "//");  // one more: refused, and the current directory has none
    EXPECT_EQ(read_setup(&accepted), kNotFound);
    EXPECT_FALSE(accepted);

    fake::reset();
    fd.set(std::string(4000, 'F'));
    EXPECT_EQ(read_setup(&accepted), kNotFound);
    EXPECT_FALSE(accepted);
}

TEST_F(SystemFileFault, DirectoriesLongerThan127AreRefused) {
    // The fields hold longer texts than the 128-byte prefixes: 127
    // characters are taken whole, 128 refuse the file (a cut prefix would
    // name another directory).
    const std::string d127 = "C:\\" + std::string(123, 'D') + "\\";
    const std::string d128 = "C:\\" + std::string(124, 'D') + "\\";
    ASSERT_EQ(d127.size(), 127u);
    const struct {
        std::string system, semaphore, report;
    } cases[] = {
        {d127, d127, ""},
        {d128, "", device("SETUP.FD : System directory longer than 127 characters\r\n")},
        {"C:\\FD\\", d128, device("SETUP.FD : Semaphore directory longer than 127 characters\r\n")},
        {"C:\\FD\\", std::string(SETUP_SEMAPHORE_DIR_MAX, 'S'),
         device("SETUP.FD : Semaphore directory longer than 127 characters\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system.size());
        fake::reset();
        ASSERT_EQ(0, setup_file_write(setup_path().c_str(), setup_fields(c.system.c_str(), c.semaphore.c_str())));
        FdSetup* s = fd_ctl_read(1);
        EXPECT_EQ(fake::host.all_bytes, c.report);
        ASSERT_EQ(s != nullptr, c.report.empty());
        if (s) {
            fd_take_settings(s);
            EXPECT_EQ(std::string(system_dir), c.system);
            EXPECT_EQ(std::string(semaphore_dir), c.semaphore);
        }
        fd_ctl_free(s);
    }
}

}  // namespace
