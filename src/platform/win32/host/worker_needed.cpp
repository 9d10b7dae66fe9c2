// Whether work in a directory needs the helper, told by the volume its path
// lies on and the links on the way there, never by asking the directory
// itself: a share (a UNC path, or a drive the redirector maps) may not
// answer; a local drive answers when it holds a file system of its own
// (NTFS, FAT, exFAT, ReFS, a CD's), and another name there is a file system
// driver of a third party's, which may stand for a server.
#include <windows.h>

#include <cstring>

#include "platform/dos_worker.h"
#include "platform/win32/fs/win32_path.h"

namespace {

const char* const LOCAL_FILE_SYSTEMS[] = {"NTFS", "FAT", "FAT32", "exFAT", "ReFS", "CDFS", "UDF"};

bool local_file_system(const char* root) {
    char name[MAX_PATH + 1];
    if (!GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, name, sizeof name)) return false;
    for (const char* local : LOCAL_FILE_SYSTEMS)
        if (lstrcmpiA(name, local) == 0) return true;
    return false;
}

// A component below the root that is a link (a symbolic link, a junction)
// may lead to a share: each is looked at in turn, its parent known to be no
// link. False when one is missing: nothing waits below it.
bool link_on_the_way(char* full) {
    for (char* p = full + 3; *p;) {
        char* end = p;
        while (*end && *end != '\\') ++end;
        const char kept = *end;
        *end = '\0';
        const DWORD attributes = GetFileAttributesA(full);
        *end = kept;
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
        p = *end ? end + 1 : end;
    }
    return false;
}

}  // namespace

bool dos_worker_needed(const char* dos_directory) {
    char path[WIN32_PATH_SIZE], full[WIN32_PATH_SIZE];
    if (win32_path(dos_directory, path, sizeof path) != 0) return false;  // never searched
    // Made whole from the current drive and directory as text, asking no file system.
    const DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return true;
    if (full[0] == '\\' || full[1] != ':' || full[2] != '\\') return true;  // a share, or a device's path
    const char root[] = {full[0], ':', '\\', '\0'};
    switch (GetDriveTypeA(root)) {
    case DRIVE_NO_ROOT_DIR: return false;  // no such drive: a search there fails at once
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM:
    case DRIVE_RAMDISK: break;
    default: return true;  // the redirector's, or one Windows does not know
    }
    return !local_file_system(root) || link_on_the_way(full);
}
