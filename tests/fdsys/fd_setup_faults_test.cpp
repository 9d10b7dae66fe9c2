// Files that others write, in forms they should not have: a system file
// truncated, empty, huge, a directory (a pipe: input_faults_posix_test.cpp); a settings file with NUL
// bytes, megabyte lines or no line end; directories and FD values longer
// than the buffers that receive them. Run under the sanitizers too, where
// a write past any buffer fails the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/exit_codes.h"
#include "events/load_events.h"
#include "events/pending_exit.h"
#include "fakes/fake_host.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "fixtures/setup_writer.h"
#include "input_faults_fixture.h"
#include "semaphores/sem_watch.h"
#include "settings/settings.h"
#include "support/module_state.h"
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

class SettingsFileFault : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        ASSERT_TRUE(dir.ok());
        settings_clear();
    }
    void TearDown() override { settings_clear(); }

    // Reads the settings file with these bytes: the exit code, or NO_EXIT
    // when the reader returned.
    int read(const std::string& bytes) {
        EXPECT_TRUE(dir.write("TARVIK.CFG", bytes));
        return exit_code_of([&] { read_settings((dir / "TARVIK.EXE").c_str()); });
    }

    std::vector<const ExitEntry*> entries() const {
        std::vector<const ExitEntry*> out;
        for (const ExitEntry* e = exit_list; e; e = e->next) out.push_back(e);
        return out;
    }

    scratch::Dir dir;
};

TEST_F(SettingsFileFault, NulBytesEndTheTextOfTheirLine) {
    // A NUL ends the text that the line's parser sees; the rest of that
    // line is lost, the next line is read as usual.
    const std::string bytes("/key=F1\0 /errorlevel=5 /scancode=3b00\r\n/key=F2 /scancode=3c00 /errorlevel=6\r\n", 77);
    ASSERT_EQ(read(bytes), NO_EXIT);
    const auto list = entries();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0]->key, "F1");
    EXPECT_EQ(list[0]->errorlevel, 0);
    EXPECT_EQ(list[0]->scancode, 0);
    EXPECT_STREQ(list[1]->key, "F2");
    EXPECT_EQ(list[1]->errorlevel, 6);

    // Nothing but NULs: lines without text, skipped.
    fake::reset();
    settings_clear();
    EXPECT_EQ(read(std::string(100000, '\0')), NO_EXIT);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(fake::host.all_bytes, "");
}

TEST_F(SettingsFileFault, MegabyteLines) {
    const size_t mb = 1 << 20;
    // Blanks: pieces without text are skipped, and the switches at the end
    // of the line (in its last piece) are read.
    EXPECT_EQ(read(std::string(mb, ' ') + "/key=F1 /scancode=3b00 /errorlevel=7\r\n"), NO_EXIT);
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0]->errorlevel, 7);

    // A value: the first piece sets it (cut to its field), the second piece
    // is a line of its own without a switch: rejected with a message cut to
    // the 255 characters of the message buffer.
    fake::reset();
    settings_clear();
    EXPECT_EQ(read("/description=" + std::string(mb, 'x') + "\r\n"), 1);
    const std::string& out = fake::host.all_bytes;
    const std::string head = "Unknown switch specified: '";
    ASSERT_EQ(out.compare(0, head.size(), head), 0) << out.substr(0, 80);
    EXPECT_LE(out.find("\r\r\n"), 255u);

    // A comment: only its first piece is one; the second is a bad line.
    fake::reset();
    settings_clear();
    EXPECT_EQ(read(";" + std::string(mb, 'c') + "\r\n"), 1);
}

TEST_F(SettingsFileFault, NoLineEndAtAll) {
    EXPECT_EQ(read("/key=F1 /scancode=3b00 /errorlevel=20"), NO_EXIT);
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0]->errorlevel, 20);
    EXPECT_EQ(entries()[0]->scancode, 0x3B00);
}

class LongDirectories : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        task.set("32767");
        task_number_reset();
        settings_clear();
        sem_reset();
    }
    void TearDown() override {
        settings_clear();
        task_number_reset();
        system_dir[0] = semaphore_dir[0] = '\0';
    }
    scratch::Env task{"TASK"};
};

TEST_F(LongDirectories, EventFileNameThatDoesNotFitIsRefused) {
    // 127 characters of directory leave no room for EVENT32767.FD: the name
    // is not cut (a cut name may open another file); the report names it
    // whole and the exit code is that of an event file that can't be opened.
    const std::string d = "/" + std::string(125, 'E') + "/";
    snprintf(system_dir, sizeof system_dir, "%s", d.c_str());
    EXPECT_EQ(exit_code_of(load_events), EXIT_STARTUP_FAILED);
    EXPECT_EQ(fake::host.all_bytes, device(d + "EVENT32767.FD : File name too long\r\n"));
}

TEST_F(LongDirectories, SemaphoreNamesThatDoNotFitFindNothing) {
    // A full-length semaphore directory: the exit semaphore's pattern and a
    // bare configured name don't fit behind it; the scan finds nothing and
    // the program goes on waiting.
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string d = "/" + std::string(125, 'S') + "/";
    snprintf(semaphore_dir, sizeof semaphore_dir, "%s", d.c_str());
    ASSERT_TRUE(dir.write("TARVIK.CFG", "/semaphore=" + std::string(79, 'N') + " /errorlevel=3\r\n"));
    ASSERT_EQ(exit_code_of([&] { read_settings((dir / "TARVIK.EXE").c_str()); }), NO_EXIT)
        << "settings refused: " << fake::host.all_bytes;
    pending_exit_clear();
    fake::reset();
    EXPECT_NO_THROW(sem_poll(1750334400u));
    EXPECT_EQ(pending_exit.due, NOTHING_DUE);
    EXPECT_EQ(fake::host.all_bytes, "");
}

}  // namespace
