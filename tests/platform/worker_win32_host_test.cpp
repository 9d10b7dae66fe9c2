// Which directories need the helper on Windows: a share, or a drive the
// redirector maps, does; a local disk with its own file system does not,
// unless a link on the way may lead elsewhere.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_worker.h"
#include "support/scratch_dir.h"

namespace {

bool on_a_local_file_system(const std::string& path) {
    const char root[] = {path[0], ':', '\\', '\0'};
    char name[MAX_PATH + 1];
    if (GetDriveTypeA(root) != DRIVE_FIXED ||
        !GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, name, sizeof name))
        return false;
    const std::string n = name;
    return n == "NTFS" || n == "FAT" || n == "FAT32" || n == "exFAT" || n == "ReFS";
}

}  // namespace

TEST(WorkerWin32Host, SharesNeedItWithoutBeingAsked) {
    // No such server: an answer that asked it would take a network's time.
    const ULONGLONG asked = GetTickCount64();
    EXPECT_TRUE(dos_worker_needed("\\\\tarvik-no-such-server\\share\\SEM\\"));
    EXPECT_TRUE(dos_worker_needed("//tarvik-no-such-server/share/"));
    EXPECT_LT(GetTickCount64() - asked, 1000u);
}

TEST(WorkerWin32Host, ALocalDiskNeedsNoneAndAMissingDriveNone) {
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(dir.mkdir("SEM"));
    if (!on_a_local_file_system(dir.path())) GTEST_SKIP() << "the temporary folder is on no local file system";
    EXPECT_FALSE(dos_worker_needed((dir / "SEM\\").c_str()));
    EXPECT_FALSE(dos_worker_needed((dir / "sem\\..\\SEM\\").c_str()));
    EXPECT_FALSE(dos_worker_needed((dir / "MISSING\\DIR\\").c_str()));
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'Z'; letter >= 'D'; --letter)
        if (!(drives & (1u << (letter - 'A')))) {
            const std::string missing = std::string(1, letter) + ":\\SEM\\";
            EXPECT_FALSE(dos_worker_needed(missing.c_str())) << missing;
            break;
        }
}
