/*
 * Runs table-driven checks on two steps that work on a mount table line in place: splitting it
 * into fields, then undoing the octal escapes in one field. The steps are tested apart, so a split
 * mount point is expected with its escapes still in it.
 */
#include "platform/posix/fs/mount_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Lets an absent field be compared and printed, as a std::string can't be built from null.
std::string or_none(const char* field) { return field ? field : "(none)"; }

// The fields both readers of the table take: the device, the mount point,
// the type after the optional fields' "-", and the source and super options
// only where the line has them.
TEST(MountInfo, TheFieldsOfALine) {
    const struct {
        const char* line;
        bool split;
        const char* device;
        const char* point;
        const char* type;
        const char* source;
        const char* options;
    } cases[] = {
        {"36 35 98:0 / /mnt rw,noatime master:1 - ext3 /dev/root rw,errors=continue", true, "98:0", "/mnt", "ext3",
         "/dev/root", "rw,errors=continue"},
        {"40 1 0:41 / /srv/fd rw - nfs4 server:/fd rw,vers=4.2", true, "0:41", "/srv/fd", "nfs4", "server:/fd",
         "rw,vers=4.2"},
        {"40 1 0:41 / /srv/fd rw shared:7 propagate_from:2 - cifs //s/fd rw,cache=strict", true, "0:41", "/srv/fd",
         "cifs", "//s/fd", "rw,cache=strict"},
        {"40  1  0:41  /  /a\\040b  rw  -  fuse.sshfs  host:", true, "0:41", "/a\\040b", "fuse.sshfs",
         "host:", nullptr},
        {"40 1 0:41 / /srv rw - tmpfs", true, "0:41", "/srv", "tmpfs", nullptr, nullptr},
        {"40 1 0:41 / /srv rw -", false, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"40 1 0:41 / /srv rw tmpfs none rw", false, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"40 1 0:41 /", false, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"", false, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // A fresh writable copy for each row; the literal stays whole for the failure message.
        std::string line = c.line;
        MountInfoLine f{};
        ASSERT_EQ(mount_info_split(&line[0], &f), c.split) << c.line;
        if (!c.split) continue;
        // The expected value goes in bare here, so a row that splits must give a device, point and
        // type that aren't null.
        EXPECT_EQ(or_none(f.device), c.device) << c.line;
        EXPECT_EQ(or_none(f.point), c.point) << c.line;
        EXPECT_EQ(or_none(f.type), c.type) << c.line;
        EXPECT_EQ(or_none(f.source), or_none(c.source)) << c.line;
        EXPECT_EQ(or_none(f.super_options), or_none(c.options)) << c.line;
    }
}

// Three octal digits make one byte: \040 is 4*8 = 32, a space. Left alone are \08 (8 is no octal
// digit), \04 (too short) and \400 (256, beyond a byte).
TEST(MountInfo, EscapesAreUndone) {
    const struct {
        const char* field;
        const char* unescaped;
    } cases[] = {
        {"/mnt/a\\040b", "/mnt/a b"}, {"/mnt/tab\\011x", "/mnt/tab\tx"}, {"/back\\134slash", "/back\\slash"},
        {"/not\\08", "/not\\08"},     {"/short\\04", "/short\\04"},      {"/high\\400", "/high\\400"},
        {"/plain", "/plain"},
    };
    for (const auto& c : cases) {
        std::string field = c.field;
        mount_info_unescape(&field[0]);
        // Compared up to the terminator, since field keeps its old size: 11 characters for a
        // result of 8 in the first row.
        EXPECT_EQ(field.c_str(), std::string(c.unescaped)) << c.field;
    }
}

}  // namespace
