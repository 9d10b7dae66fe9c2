// The file system of a file as the mount table and the NFS client's files
// tell it: the mount found by the file's device, the cifs options that let
// a lease keep its locks, and the NFSv4 identity of an unnamed machine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <string>

#include "platform/dos_disk.h"
#include "platform/posix/fs/disk_of.h"
#include "support/scratch_dir.h"

namespace {

// Drive C: on a scratch directory that holds FILE.FD; the mount table and
// the client's files are the test's own.
class DiskOf : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok() && dir.write("FILE.FD", "x") && dir.mkdir("a directory"));
        drive.set(dir.path());
        struct stat st;
        ASSERT_EQ(0, stat((dir / "FILE.FD").c_str(), &st));
        device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    }
    void TearDown() override { posix_disk_sources_use(nullptr); }

    // The table's lines (written as given), the client's files (null: not
    // there) and the host name; the file's disk as told then.
    DosDisk disk_of(const std::string& table, const char* unique_id, const char* identifier, const char* host,
                    const char* path = "C:\\file.fd") {
        std::ofstream(dir / "mountinfo") << table;
        const std::string unique = dir / "unique_id", named = dir / "identifier";
        std::remove(unique.c_str());
        std::remove(named.c_str());
        if (unique_id) std::ofstream(unique) << unique_id;
        if (identifier) std::ofstream(named) << identifier;
        const std::string table_path = dir / "mountinfo";
        const PosixDiskSources sources{table_path.c_str(), unique.c_str(), named.c_str(), host};
        posix_disk_sources_use(&sources);
        DosDisk d;
        dos_disk_of(path, &d);
        return d;
    }
    // A line of /proc/self/mountinfo's form for the file's device.
    std::string line(const std::string& type, const std::string& options) const {
        return "36 25 " + device + " / /srv/fd rw,relatime shared:7 master:1 - " + type + " //server/fd " + options +
               "\n";
    }

    scratch::Dir dir;
    scratch::Env drive{"TARVIK_DRIVE_C"};
    std::string device;
};

const char* const ROOT = "1 0 259:1 / / rw,relatime shared:1 - ext4 /dev/root rw\n";

}  // namespace

TEST_F(DiskOf, KindsAndWhatTheirOptionsAndIdentityAllow) {
    const struct {
        const char* why;
        const char* type;
        const char* options;
        const char* unique_id;   // null: no such file
        const char* identifier;  // null: no such file
        const char* host;
        uint8_t kind;
        bool locks_cached, unnamed;
        const char* cache;
    } cases[] = {
        {"nfs4 on a machine without a name", "nfs4", "rw,vers=4.2,local_lock=none", nullptr, nullptr, "(none)",
         DOS_DISK_NFS, false, true, ""},
        {"the kernel's files left empty", "nfs4", "rw,vers=4.2", "\n", "(null)\n", "localhost", DOS_DISK_NFS, false,
         true, ""},
        {"a default name in capitals", "nfs4", "rw", "", "\n", "LocalHost.LocalDomain", DOS_DISK_NFS, false, true, ""},
        {"an empty host name", "nfs", "rw,vers=3", nullptr, nullptr, "", DOS_DISK_NFS, false, true, ""},
        {"the module's unique id", "nfs4", "rw", "guest-a\n", "(null)\n", "(none)", DOS_DISK_NFS, false, false, ""},
        {"the namespace's identifier", "nfs4", "rw", "\n", "5f1c0e7a\n", "localhost", DOS_DISK_NFS, false, false, ""},
        {"a host name of its own", "nfs4", "rw", nullptr, nullptr, "fd-a", DOS_DISK_NFS, false, false, ""},
        {"a name that only starts like the default", "nfs4", "rw", nullptr, nullptr, "localhost2", DOS_DISK_NFS, false,
         false, ""},
        {"cifs's default", "cifs", "rw,vers=3.1.1,cache=strict,username=fd,uid=0,actimeo=1", nullptr, nullptr, "(none)",
         DOS_DISK_SMB, true, false, "strict"},
        {"cifs with nolease", "cifs", "rw,vers=3.1.1,cache=strict,username=fd,actimeo=0,nolease", nullptr, nullptr,
         "fd-a", DOS_DISK_SMB, false, false, "strict"},
        {"cifs with cache=none", "cifs", "rw,vers=3.1.1,cache=none,username=fd", nullptr, nullptr, "fd-a", DOS_DISK_SMB,
         false, false, "none"},
        {"cifs with cache=loose", "cifs", "rw,cache=loose", nullptr, nullptr, "fd-a", DOS_DISK_SMB, true, false,
         "loose"},
        {"nolease as a value is not the option", "cifs", "rw,cache=strict,username=nolease", nullptr, nullptr, "fd-a",
         DOS_DISK_SMB, true, false, "strict"},
        {"no cache= shown: the client's default", "smb3", "rw,vers=3.0", nullptr, nullptr, "fd-a", DOS_DISK_SMB, true,
         false, "strict"},
        {"a local disk", "ext4", "rw,cache=strict", nullptr, nullptr, "(none)", DOS_DISK_OTHER, false, false, ""},
        {"a FUSE file system", "fuse.sshfs", "rw", nullptr, nullptr, "(none)", DOS_DISK_OTHER, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const DosDisk d = disk_of(ROOT + line(c.type, c.options), c.unique_id, c.identifier, c.host);
        EXPECT_EQ(c.kind, d.kind);
        EXPECT_EQ(c.locks_cached, d.locks_cached);
        EXPECT_EQ(c.unnamed, d.unnamed_client);
        EXPECT_STREQ(c.cache, d.cache);
        EXPECT_STREQ(c.kind == DOS_DISK_NFS ? c.host : "", d.host_name);
    }
}

TEST_F(DiskOf, TheFirstLineOfTheFilesDeviceTellsAndLinesOfOtherFormsArePassedOver) {
    // A bind mount of the same device comes first: the same options.
    const std::string bind = "40 1 " + device + " /fd /mnt/fd rw - cifs //server/fd rw,cache=strict,nolease\n";
    EXPECT_FALSE(disk_of(ROOT + bind + line("cifs", "rw,cache=strict"), nullptr, nullptr, "a").locks_cached);
    const std::string broken = "41 1 " + device + " / /x rw shared:1 cifs //server/fd rw\n";  // no "-"
    EXPECT_TRUE(disk_of(broken + line("cifs", "rw"), nullptr, nullptr, "a").locks_cached);
    // The last line without its line end counts too.
    const std::string last = line("nfs4", "rw");
    EXPECT_EQ(DOS_DISK_NFS, disk_of(ROOT + last.substr(0, last.size() - 1), nullptr, nullptr, "a").kind);
    // A line longer than the reader's room is passed over whole.
    const std::string cut = "42 1 " + device + " / /" + std::string(9000, 'x') + " rw - nfs4 s rw\n";
    EXPECT_EQ(DOS_DISK_SMB, disk_of(ROOT + cut + line("cifs", "rw"), nullptr, nullptr, "a").kind);
}

TEST_F(DiskOf, NothingIsToldWithoutTheFileOrItsMountOrWhereTheIdentityCantBeRead) {
    EXPECT_EQ(DOS_DISK_NOT_KNOWN, disk_of(ROOT, nullptr, nullptr, "(none)").kind) << "no line for the device";
    EXPECT_EQ(DOS_DISK_NOT_KNOWN, disk_of("", nullptr, nullptr, "(none)").kind);
    EXPECT_EQ(DOS_DISK_NOT_KNOWN, disk_of(line("nfs4", "rw"), nullptr, nullptr, "(none)", "C:\\MISSING.FD").kind);
    EXPECT_EQ(DOS_DISK_NOT_KNOWN, disk_of(line("nfs4", "rw"), nullptr, nullptr, "(none)", "Q:\\FILE.FD").kind);
    const std::string table = dir / "none";
    const PosixDiskSources no_table{table.c_str(), nullptr, nullptr, nullptr};
    posix_disk_sources_use(&no_table);
    DosDisk d;
    dos_disk_of("C:\\FILE.FD", &d);
    EXPECT_EQ(DOS_DISK_NOT_KNOWN, d.kind);
    // A client file that is there but can't be read claims nothing.
    std::ofstream(dir / "mountinfo") << line("nfs4", "rw");
    const std::string mounts = dir / "mountinfo", unreadable = dir / "a directory", absent = dir / "no id";
    for (int which = 0; which < 2; ++which) {
        PosixDiskSources s{mounts.c_str(), absent.c_str(), absent.c_str(), "(none)"};
        (which == 0 ? s.nfs_unique_id : s.nfs_identifier) = unreadable.c_str();
        posix_disk_sources_use(&s);
        dos_disk_of("C:\\FILE.FD", &d);
        EXPECT_EQ(DOS_DISK_NFS, d.kind);
        EXPECT_FALSE(d.unnamed_client) << which;
    }
}
