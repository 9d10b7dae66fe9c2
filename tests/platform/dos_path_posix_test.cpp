#include "platform/posix/fs/dos_path.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "support/scratch_dir.h"

namespace {

class DosPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.ok());
        ASSERT_TRUE(root.mkdir("srv") && root.mkdir("srv/fd") && root.write("srv/fd/setup.fd"));
        ASSERT_TRUE(root.mkdir("dup") && root.write("dup/aB") && root.write("dup/Ab"));
        ASSERT_TRUE(root.mkdir("lower") && root.write("lower/ab") && root.write("lower/Ab"));
        ASSERT_TRUE(root.mkdir("exact") && root.write("exact/ab") && root.write("exact/AB"));
        ASSERT_TRUE(root.write("\xc3\x84gypten"));  // UTF-8 capital A with diaeresis
        drive_c.set(root.path());
        drive_d.unset();
    }

    // Resolves and returns the code; the host path relative to the root
    // when it lies below it.
    int resolve(const std::string& dos, std::string* host, size_t size = 4096) {
        char buf[4096];
        const int code = posix_host_path(dos.c_str(), buf, size);
        *host = shown(buf);
        return code;
    }
    std::string shown(const std::string& host) const {
        if (host.compare(0, root.path().size() + 1, root.path() + "/") == 0)
            return "<root>/" + host.substr(root.path().size() + 1);
        return host;
    }
    // The host path an open of `dos` uses, as the opens by path go about it:
    // the guess first, the full resolution only when that is not there.
    std::string opened(const std::string& dos) const {
        char buf[4096];
        const bool guessed = posix_host_path_guess(dos.c_str(), buf, sizeof buf) == 0;
        const int fd = guessed ? open(buf, O_RDONLY | O_CLOEXEC) : -1;
        if (fd >= 0) {
            close(fd);
            return shown(buf);
        }
        if (posix_host_path_after_open(dos.c_str(), guessed ? errno : 0, buf, sizeof buf) != 0) return "(none)";
        const int again = open(buf, O_RDONLY | O_CLOEXEC);
        if (again < 0) return "(none)";
        close(again);
        return shown(buf);
    }

    scratch::Dir root;
    scratch::Env drive_c{"TARVIK_DRIVE_C"};
    scratch::Env drive_d{"TARVIK_DRIVE_D"};
};

TEST_F(DosPathTest, DrivePathsFindNamesInAnyLetterCase) {
    const struct {
        const char* dos;
        int code;
        const char* host;
    } cases[] = {
        {"C:\\SRV\\FD\\SETUP.FD", 0, "<root>/srv/fd/setup.fd"},
        {"c:/srv/fd/setup.fd", 0, "<root>/srv/fd/setup.fd"},
        {"C:\\Srv/FD\\\\Setup.Fd", 0, "<root>/srv/fd/setup.fd"},
        {"C:SRV\\FD\\SETUP.FD", 0, "<root>/srv/fd/setup.fd"},
        {"C:\\SRV\\FD\\", 0, "<root>/srv/fd/"},
        {"C:\\SRV\\FD", 0, "<root>/srv/fd"},
        {"C:", 0, "<root>/"},
        {"C:\\", 0, "<root>/"},
        // Two names that differ only in case: the lowest by strcmp.
        {"C:\\DUP\\AB", 0, "<root>/dup/Ab"},
        {"C:\\dup\\ab", 0, "<root>/dup/Ab"},
        // ... unless one of them is the name in lower case, taken without a search.
        {"C:\\LOWER\\AB", 0, "<root>/lower/ab"},
        {"C:\\LOWER\\aB", 0, "<root>/lower/ab"},
        // A name that exists as written is taken as it is.
        {"C:\\EXACT\\ab", 0, "<root>/exact/ab"},
        {"C:\\EXACT\\AB", 0, "<root>/exact/AB"},
        // Bytes above 127 are never case-mapped.
        {"C:\\\xc3\x84GYPTEN", 0, "<root>/\xc3\x84gypten"},
        {"C:\\\xc3\xa4GYPTEN", 2, "<root>/\xc3\xa4GYPTEN"},
        // Missing: the resolved part, then the rest as written.
        {"C:\\SRV\\FD\\EVENT1.FD", 2, "<root>/srv/fd/EVENT1.FD"},
        {"C:\\SRV\\NODIR\\EVENT1.FD", 3, "<root>/srv/NODIR/EVENT1.FD"},
        {"C:\\SRV\\FD\\SETUP.FD\\X", 3, "<root>/srv/fd/setup.fd/X"},
        {"D:\\FD\\SETUP.FD", 3, "\\FD\\SETUP.FD"},
        {"d:", 3, ""},
    };
    for (const auto& c : cases) {
        std::string host;
        EXPECT_EQ(c.code, resolve(c.dos, &host)) << c.dos;
        EXPECT_EQ(c.host, host) << c.dos;
    }
}

TEST_F(DosPathTest, DriveDirectoryWithTrailingSeparatorOrMissing) {
    std::string host;
    drive_c.set(root.path() + "/");
    EXPECT_EQ(0, resolve("C:\\SRV", &host));
    EXPECT_EQ("<root>/srv", host);
    drive_c.set(root / "gone");
    EXPECT_EQ(3, resolve("C:", &host));
    EXPECT_EQ(3, resolve("C:\\SRV", &host));
    drive_c.set("");
    EXPECT_EQ(3, resolve("C:\\SRV", &host));
}

TEST_F(DosPathTest, PathsWithoutDriveAreHostPaths) {
    std::string host;
    EXPECT_EQ(0, resolve(root.path() + "/SRV/FD/SETUP.FD", &host));
    EXPECT_EQ("<root>/srv/fd/setup.fd", host);
    EXPECT_EQ(0, resolve(root.path() + "\\srv\\fd\\", &host));
    EXPECT_EQ("<root>/srv/fd/", host);

    scratch::Cwd cwd;
    ASSERT_TRUE(cwd.change(root / "srv"));
    EXPECT_EQ(0, resolve("FD\\SETUP.FD", &host));
    EXPECT_EQ("fd/setup.fd", host);
    EXPECT_EQ(2, resolve("SETUP.FD", &host));
    EXPECT_EQ("SETUP.FD", host);
}

TEST_F(DosPathTest, RelativeLookupInTheCurrentDirectory) {
    scratch::Cwd cwd;
    ASSERT_TRUE(cwd.change(root / "srv/fd"));
    std::string host;
    EXPECT_EQ(0, resolve("SETUP.FD", &host));
    EXPECT_EQ("setup.fd", host);
    EXPECT_EQ(2, resolve("EVENT1.FD", &host));
    EXPECT_EQ("EVENT1.FD", host);
    EXPECT_EQ(0, resolve("", &host));
    EXPECT_EQ(".", host);
    EXPECT_EQ(0, resolve("..\\FD\\setup.FD", &host));
    EXPECT_EQ("../fd/setup.fd", host);
}

TEST_F(DosPathTest, TooLongForTheBufferIsPathNotFound) {
    std::string host;
    const std::string dos = "C:\\SRV\\FD\\SETUP.FD";
    const size_t needed = root.path().size() + sizeof "/srv/fd/setup.fd";
    EXPECT_EQ(0, resolve(dos, &host, needed));
    EXPECT_EQ(3, resolve(dos, &host, needed - 1));
}

// A directory found in another case is kept, and found again once it is
// renamed or removed; a directory that still works stays in use.
TEST_F(DosPathTest, DirectoriesFoundInAnotherCaseAreFoundAgainAfterARename) {
    ASSERT_TRUE(root.mkdir("srv/fd/flags") && root.write("srv/fd/flags/done.flg"));
    std::string host;
    const auto rename_to = [&](const char* from, const char* to) {
        ASSERT_EQ(0, rename((root / from).c_str(), (root / to).c_str())) << from;
    };
    const struct {
        const char* from;  // renamed before the lookups (nullptr: nothing)
        const char* to;
        int flags_code;  // C:\SRV\FD\FLAGS
        const char* flags;
        int file_code;  // a file in it
        const char* file;
        int missing_code;  // a file that is not there
    } steps[] = {
        {nullptr, nullptr, 0, "<root>/srv/fd/flags", 0, "<root>/srv/fd/flags/done.flg", 2},
        {nullptr, nullptr, 0, "<root>/srv/fd/flags", 0, "<root>/srv/fd/flags/done.flg", 2},
        {"srv/fd/flags", "srv/fd/Flags", 0, "<root>/srv/fd/Flags", 0, "<root>/srv/fd/Flags/done.flg", 2},
        {"srv", "Srv", 0, "<root>/Srv/fd/Flags", 0, "<root>/Srv/fd/Flags/done.flg", 2},
        {"Srv/fd", "Srv/FD", 0, "<root>/Srv/FD/Flags", 0, "<root>/Srv/FD/Flags/done.flg", 2},
        {"Srv/FD/Flags", "Srv/FD/other", 2, "<root>/Srv/FD/FLAGS", 3, "<root>/Srv/FD/FLAGS/DONE.FLG", 3},
    };
    for (const auto& s : steps) {
        if (s.from) rename_to(s.from, s.to);
        EXPECT_EQ(s.flags_code, resolve("C:\\SRV\\FD\\FLAGS", &host)) << s.flags;
        EXPECT_EQ(s.flags, host);
        EXPECT_EQ(s.file_code, resolve("C:\\SRV\\FD\\FLAGS\\DONE.FLG", &host)) << s.file;
        EXPECT_EQ(s.file, host);
        EXPECT_EQ(s.missing_code, resolve("C:\\SRV\\FD\\FLAGS\\GONE.FLG", &host)) << s.flags;
    }

    // A directory that sorts lower, made beside the one in use, changes
    // nothing while that one works.
    rename_to("Srv/FD/other", "Srv/FD/flags");
    EXPECT_EQ(0, resolve("C:\\SRV\\FD\\FLAGS\\", &host));
    EXPECT_EQ("<root>/Srv/FD/flags/", host);
    ASSERT_TRUE(root.mkdir("Srv/FD/FLAGs"));
    EXPECT_EQ(0, resolve("C:\\SRV\\FD\\FLAGS\\", &host));
    EXPECT_EQ("<root>/Srv/FD/flags/", host);
    ASSERT_EQ(0, rmdir((root / "Srv/FD/FLAGs").c_str()));
}

// A directory kept in another spelling gives way once the spelling as
// written is there beside it, at either level of a path kept below a kept
// parent: the path then resolves, and opens, as a first resolution would.
// Another spelling that is not the one as written changes nothing.
TEST_F(DosPathTest, TheSpellingAsWrittenMadeBesideAKeptDirectoryIsTaken) {
    const struct {
        const char* made;  // made with DONE.FLG in it, once ops and ops/flags are kept
        const char* dir;   // C:\OPS\FLAGS then: its host path and code
        int dir_code;
        const char* file;  // C:\OPS\FLAGS\DONE.FLG: its host path and code, and what an open uses
        int file_code;
        const char* opened;
        const char* setup;  // what an open of C:\OPS\SETUP.FD uses
    } cases[] = {
        {"ops/Flags", "ops/flags", 0, "ops/flags/DONE.FLG", 0, "ops/flags/DONE.FLG", "ops/setup.fd"},
        {"ops/FLAGS", "ops/FLAGS", 0, "ops/FLAGS/DONE.FLG", 0, "ops/FLAGS/DONE.FLG", "ops/setup.fd"},
        {"OPS/flags", "OPS/flags", 0, "OPS/flags/DONE.FLG", 0, "OPS/flags/DONE.FLG", "OPS/SETUP.FD"},
        {"OPS/FLAGS", "OPS/FLAGS", 0, "OPS/FLAGS/DONE.FLG", 0, "OPS/FLAGS/DONE.FLG", "OPS/SETUP.FD"},
        {"OPS/other", "OPS/FLAGS", 2, "OPS/FLAGS/DONE.FLG", 3, nullptr, "OPS/SETUP.FD"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        // A drive of its own for each case: nothing kept for another applies.
        const std::string drive = "case" + std::to_string(++n);
        const std::string at = "<root>/" + drive + "/";
        ASSERT_TRUE(root.mkdir(drive) && root.mkdir(drive + "/ops") && root.write(drive + "/ops/setup.fd"));
        ASSERT_TRUE(root.mkdir(drive + "/ops/flags") && root.write(drive + "/ops/flags/DONE.FLG"));
        drive_c.set(root / drive);
        std::string host;
        ASSERT_EQ(0, resolve("C:\\OPS\\FLAGS", &host));
        ASSERT_EQ(at + "ops/flags", host);
        ASSERT_EQ(at + "ops/setup.fd", opened("C:\\OPS\\SETUP.FD"));
        ASSERT_EQ(at + "ops/flags/DONE.FLG", opened("C:\\OPS\\FLAGS\\DONE.FLG"));

        const std::string made = drive + "/" + c.made;
        const std::string parent = made.substr(0, made.rfind('/'));
        if (parent != drive + "/ops") {
            ASSERT_TRUE(root.mkdir(parent) && root.write(parent + "/SETUP.FD"));
        }
        ASSERT_TRUE(root.mkdir(made) && root.write(made + "/DONE.FLG"));

        EXPECT_EQ(c.dir_code, resolve("C:\\OPS\\FLAGS", &host));
        EXPECT_EQ(at + c.dir, host);
        EXPECT_EQ(c.file_code, resolve("C:\\OPS\\FLAGS\\DONE.FLG", &host));
        EXPECT_EQ(at + c.file, host);
        EXPECT_EQ(c.opened ? at + c.opened : "(none)", opened("C:\\OPS\\FLAGS\\DONE.FLG"));
        EXPECT_EQ(at + c.setup, opened("C:\\OPS\\SETUP.FD"));
    }
}

// A directory that can't be read for want of resources says nothing about
// the name: the lookup reports that, not a missing file.
TEST_F(DosPathTest, ADirectoryThatCantBeReadIsNoMissingFile) {
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    const int lowest = open("/dev/null", O_RDONLY);
    ASSERT_GE(lowest, 0);
    close(lowest);
    // No descriptor left: "dup" must be read to find AB (it holds no "ab").
    // Only the lookup runs meanwhile (a sanitizer's checks may need a
    // descriptor too).
    struct rlimit none = old;
    none.rlim_cur = static_cast<rlim_t>(lowest);
    char buf[4096];
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const int code = posix_host_path("C:\\DUP\\AB", buf, sizeof buf);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_EQ(4, code) << buf;
    std::string host;
    EXPECT_EQ(0, resolve("C:\\DUP\\AB", &host));
}

}  // namespace
