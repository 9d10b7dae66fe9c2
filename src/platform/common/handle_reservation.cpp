#include "platform/common/handle_reservation.h"

#include "platform/dos_file.h"

namespace {

enum { RESERVED_HANDLE = 13, DOS_HANDLE_TABLE = 20 };

}  // namespace

void reserve_handles(const char* program_path) {
    // DOS gives a process 20 handles, so its loop ends by itself; a host's
    // table can be far larger, so the number of handles is bounded to that
    // of DOS: the reservation never takes the descriptors the program needs.
    // The program's file is opened once; the further handles are copies of
    // that one, which hold the places as well and cost the host far less.
    const int first = dos_open(program_path, DOS_ACCESS_READ | DOS_SHARE_DENY_NONE);
    if (first < 0 || first == RESERVED_HANDLE) return;
    for (int i = 1; i < DOS_HANDLE_TABLE; ++i) {
        const int h = dos_dup(first);
        if (h < 0 || h == RESERVED_HANDLE) break;
    }
}
