/*
 * Tells files apart by device and inode together, as inode numbers repeat across file systems.
 */
#include "platform/posix/fs/file_identity.h"

bool posix_same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool posix_note_directory(int fd, DosFoundEntry* found) {
    struct stat st;
    // A failure leaves `found` as it was, with no half-written identity.
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    found->directory_device = st.st_dev;
    found->directory_inode = st.st_ino;
    return true;
}

bool posix_is_noted_directory(int fd, const DosFoundEntry& found) {
    struct stat st;
    return fstat(fd, &st) == 0 && found_directory_is(found, st.st_dev, st.st_ino);
}
