#include "platform/win32/fs/file_identity.h"

namespace {

uint64_t file_index(const BY_HANDLE_FILE_INFORMATION& info) {
    return (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// The identity of the directory open on `h`; false when it is no directory.
bool directory_id_of(HANDLE h, uint64_t* volume, uint64_t* index) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    *volume = info.dwVolumeSerialNumber;
    *index = file_index(info);
    return true;
}

}  // namespace

bool win32_same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && file_index(a) == file_index(b);
}

bool win32_directory_id(const char* path, uint64_t* volume, uint64_t* index) {
    // Opened for its attributes only, sharing everything: the identity is
    // read, nobody is kept out.
    const HANDLE h = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = directory_id_of(h, volume, index);
    CloseHandle(h);
    return ok;
}

bool win32_is_noted_directory(HANDLE dir, const DosFoundEntry& found) {
    uint64_t volume, index;
    return directory_id_of(dir, &volume, &index) && found_directory_is(found, volume, index);
}
