// Which directories need the helper: those on the way to a network or FUSE
// file system, or one of a type not known, as the mount table tells it,
// the DOS names' letter case ignored and links followed; never by asking
// the directory itself.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/dos_worker.h"
#include "platform/posix/host/mount_table.h"
#include "platform/posix/host/worker_needed.h"
#include "platform/stalling_fs_posix.h"
#include "support/scratch_dir.h"

namespace {

// Mount tables give paths with links resolved, so the scratch path is resolved too before it is
// compared with one. Where realpath fails the path stays as it was given.
std::string real(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

// A mount table line of /proc/self/mountinfo's form.
std::string mount(int id, const std::string& point, const std::string& type) {
    // mount(3, "/x", "nfs4") gives "3 1 0:43 / /x rw,relatime shared:3 - nfs4 source rw". The
    // point goes in as it stands, so a blank in it has to be passed in the table's own spelling,
    // \040.
    return std::to_string(id) + " 1 0:" + std::to_string(40 + id) + " / " + point +
           " rw,relatime shared:" + std::to_string(id) + " - " + type + " source rw\n";
}

// Drive C: on a scratch directory, with a mount table of the test's own
// whose mounts lie below it.
class WorkerNeeded : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        root = real(dir.path());
        drive.set(root);
        table = root + "/mountinfo";
    }
    // Runs before the members are destroyed, so the test's table is let go while `dir` still
    // stands, and the WorkerNeededSystem tests do not inherit it.
    void TearDown() override { posix_mount_table_use(nullptr); }

    void use_table(const std::string& lines) {
        // The stream is a temporary: it is closed, and the file whole, at the end of this
        // statement, before the table is put to use. Ids 1 and 2 are taken here, so the tests
        // count from 3; what lies below the root and under none of their mounts falls to the tmpfs
        // line.
        std::ofstream(table) << mount(1, "/", "ext4") << mount(2, root, "tmpfs") << lines;
        posix_mount_table_use(table.c_str());
    }

    scratch::Dir dir;
    scratch::Env drive{"TARVIK_DRIVE_C"};
    std::string root, table;
};

}  // namespace

TEST_F(WorkerNeeded, LocalDisksNeedNoneAndServersFuseAndUnknownTypesDo) {
    use_table(mount(3, root + "/nfs", "nfs4") + mount(4, root + "/cifs", "cifs") +
              mount(5, root + "/sshfs", "fuse.sshfs") + mount(6, root + "/fuse", "fuse") +
              mount(7, root + "/blk", "fuseblk") + mount(8, root + "/odd", "weirdfs") +
              mount(9, root + "/local", "btrfs") + mount(10, root + "/vfat", "vfat") + mount(11, root + "/p9", "9p"));
    // The servers' mount points are not made on the disk: a yes for one of them can come from the
    // table's text alone.
    ASSERT_TRUE(dir.mkdir("local") && dir.mkdir("local/deep") && dir.mkdir("vfat"));
    for (const char* local : {"C:\\", "C:\\LOCAL\\", "C:\\LOCAL\\DEEP\\", "C:\\VFAT\\", "C:\\MISSING\\DIR\\", ""}) {
        SCOPED_TRACE(local);
        EXPECT_FALSE(dos_worker_needed(local));
    }
    for (const char* remote : {"C:\\NFS\\", "C:\\CIFS\\", "C:\\SSHFS\\", "C:\\FUSE\\", "C:\\BLK\\", "C:\\ODD\\",
                               "C:\\P9\\", "C:\\NFS\\DEEP\\ER\\", "C:\\NFS\\FDXIT1.*", "C:\\LOCAL\\..\\NFS\\"}) {
        SCOPED_TRACE(remote);
        EXPECT_TRUE(dos_worker_needed(remote));
    }
    // "/nfs" begins "/nfsx" as a string, but does not lie above it as a directory.
    EXPECT_FALSE(dos_worker_needed("C:\\NFSX\\")) << "a mount point is a whole component";
    EXPECT_FALSE(dos_worker_needed("C:\\LOCAL\\..\\LOCAL\\"));
}

TEST_F(WorkerNeeded, MountPointsAreMatchedIgnoringLetterCaseAndTheOneThatMayHangCounts) {
    // Two mount points that one DOS name could reach: whichever spelling
    // the resolution takes, the server's may be the one.
    use_table(mount(3, root + "/Sem", "nfs") + mount(4, root + "/dup", "ext4") + mount(5, root + "/DUP", "cifs") +
              mount(6, root + "/two\\040words", "fuse.sshfs") + mount(7, root + "/net", "nfs") +
              mount(8, root + "/net/disk", "ext4"));
    EXPECT_TRUE(dos_worker_needed("C:\\SEM\\"));
    EXPECT_TRUE(dos_worker_needed("C:\\sem\\"));
    // /dup is a local ext4 and /DUP a cifs share. Both spellings must say yes, since a DOS name
    // does not tell which of the two is meant.
    EXPECT_TRUE(dos_worker_needed("C:\\DUP\\"));
    EXPECT_TRUE(dos_worker_needed("C:\\dup\\"));
    EXPECT_TRUE(dos_worker_needed("C:\\TWO WORDS\\")) << "a blank in the table's spelling";
    // The nearest mount, /net/disk, is ext4, yet the way to it leads through /net, an nfs: the
    // nearest mount alone does not settle the answer.
    EXPECT_TRUE(dos_worker_needed("C:\\NET\\DISK\\")) << "a local disk reached through a server";
}

TEST_F(WorkerNeeded, LinksAreFollowedToWhereTheyLead) {
    use_table(mount(3, root + "/server", "nfs4"));
    ASSERT_TRUE(dir.mkdir("local") && dir.mkdir("server"));
    // The target server/sem is not made, so the link dangles: the answer has to come from the
    // link's text, not from a lookup that needs the target to exist.
    ASSERT_EQ(symlink("../server/sem", (dir / "local/relative").c_str()), 0);
    ASSERT_EQ(symlink((root + "/server").c_str(), (dir / "Absolute").c_str()), 0);
    ASSERT_EQ(symlink("local", (dir / "again").c_str()), 0);
    EXPECT_TRUE(dos_worker_needed("C:\\LOCAL\\RELATIVE\\"));
    EXPECT_TRUE(dos_worker_needed("C:\\ABSOLUTE\\SEM\\")) << "a link found in another letter case";
    // again leads to local, and local/relative to ../server/sem, which is server/sem below the
    // root, on the nfs4 mount.
    EXPECT_TRUE(dos_worker_needed("C:\\AGAIN\\RELATIVE\\")) << "a link to a link";
    EXPECT_FALSE(dos_worker_needed("C:\\AGAIN\\"));
    scratch::Cwd cwd;
    ASSERT_TRUE(cwd.change(root + "/local"));
    EXPECT_TRUE(dos_worker_needed("relative\\x\\")) << "below the current directory";
    EXPECT_FALSE(dos_worker_needed(".\\"));
    EXPECT_TRUE(dos_worker_needed("..\\SERVER\\"));
}

TEST_F(WorkerNeeded, AnAnswerStandsUntilTheTableChanges) {
    use_table(mount(3, root + "/nfs", "nfs4"));
    EXPECT_TRUE(dos_worker_needed("C:\\NFS\\"));
    // The table's file rewritten: a file gives no sign of it, as the
    // system's table gives of every change.
    std::ofstream(table) << mount(1, "/", "ext4");
    // The rewritten file has no nfs line any more, so a yes here is the answer kept from before.
    EXPECT_TRUE(dos_worker_needed("C:\\NFS\\")) << "the answer was not kept";
    // Naming the table again, even by the same path, drops the kept answers; a test that changes
    // its table has to do this, as use_table does.
    posix_mount_table_use(table.c_str());
    EXPECT_FALSE(dos_worker_needed("C:\\NFS\\"));
}

TEST_F(WorkerNeeded, WithoutATableEveryDirectoryNeedsIt) {
    // With no table to read, or one without a line that can be made out, nothing shows the drive
    // to be local, and the answer falls to the careful side: use the helper.
    posix_mount_table_use((dir / "none").c_str());
    EXPECT_TRUE(dos_worker_needed("C:\\"));
    std::ofstream(table) << "not a mount table\n";
    posix_mount_table_use(table.c_str());
    EXPECT_TRUE(dos_worker_needed("C:\\"));
}

TEST(WorkerNeededSystem, LocalDisksOfThisMachineNeedNone) {
    struct statfs fs;
    // Asked of the machine's own mounts, so the test first makes sure that /dev/shm is there and
    // is a tmpfs, and leaves this part out otherwise.
    if (statfs("/dev/shm", &fs) == 0 && fs.f_type == 0x01021994) {  // tmpfs
        EXPECT_FALSE(dos_worker_needed("/dev/shm/"));
        EXPECT_FALSE(dos_worker_needed("/DEV/SHM/"));
    }
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(statfs(dir.path().c_str(), &fs), 0);
    const long ext4 = 0xEF53, tmpfs = 0x01021994, btrfs = 0x9123683E, xfs = 0x58465342, overlay = 0x794C7630;
    const long type = static_cast<long>(fs.f_type);
    // On another type the right answer is not known to the test, so it skips rather than fails.
    if (type != ext4 && type != tmpfs && type != btrfs && type != xfs && type != overlay)
        GTEST_SKIP() << "the temporary directory is on a file system of type " << std::hex << type;
    EXPECT_FALSE(dos_worker_needed((dir.path() + "/").c_str()));
}

TEST(WorkerNeededSystem, AFuseMountNeedsItAndIsNotAskedAndItsEndIsSeen) {
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string root = real(dir.path());
    scratch::Env drive("TARVIK_DRIVE_C");
    drive.set(root);
    {
        // The mount lives as long as this block: its end takes the mount away for the last check.
        StallingFs fs(root + "/Fuse");
        if (!fs.why_not().empty()) GTEST_SKIP() << fs.why_not();
        EXPECT_TRUE(dos_worker_needed("C:\\FUSE\\"));
        fs.stall();
        EXPECT_TRUE(dos_worker_needed("C:\\FUSE\\SUB\\")) << "and it came back, so the mount was not asked";
        EXPECT_FALSE(dos_worker_needed("C:\\"));
    }
    // No posix_mount_table_use came between, so the change has to be noticed in the system's own
    // table, and the yes kept for this directory given up.
    EXPECT_FALSE(dos_worker_needed("C:\\FUSE\\")) << "the end of the mount not seen";
}
