// The system file faults' world: an FD directory and an empty current
// directory, the FD system file read as the program reads it.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_host.h"
#include "fdsys/fd_setup.h"
#include "fixtures/setup_writer.h"
#include "support/scratch_dir.h"

inline const std::string kFingerprint = fake::device("SETUP.FD : Fingerprint missing or invalid\r\n");
inline const std::string kModified = fake::device("SETUP.FD : System data has been modified, run FDSETUP\r\n");
inline const std::string kNotFound = fake::device("Unable to open 'SETUP.FD' : No such file or directory\r\n");

class SystemFileFault : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(dir.mkdir("fd"));
        ASSERT_TRUE(dir.mkdir("cwd"));  // the fallback's directory: empty
        ASSERT_TRUE(cwd.change(dir / "cwd"));
        fd.set(dir / "fd");
    }

    std::string setup_path() const { return dir / "fd/SETUP.FD"; }

    // A valid file cut to, or grown to, `length` bytes.
    void write_valid(size_t length) {
        SetupFields fields = setup_fields("C:\\FD\\");
        fields.length = length;
        ASSERT_EQ(0, setup_file_write(setup_path().c_str(), fields));
    }

    // The outcome: accepted, or the report written.
    std::string read_setup(bool* accepted) {
        FdSetup* s = fd_ctl_read(1);
        *accepted = s != nullptr;
        fd_ctl_free(s);
        return fake::host.all_bytes;
    }

    scratch::Dir dir;
    scratch::Cwd cwd;
    scratch::Env fd{"FD"};
};
