#include "events/record_walk.h"

#include <cstring>

#include "events/events.h"
#include "platform/dos_file.h"

namespace {

// 2978 records are 65,516 bytes, just under the 64 KiB that one DOS read
// can move. A trailing piece stays for the next read.
enum { RECORDS_PER_READ = 2978 };
uint8_t block[RECORDS_PER_READ * FD_EVENT_SIZE];

}  // namespace

void walk_records(int handle, RecordTaker take, void* context) {
    int32_t number = 0;
    int32_t offset = 0;
    unsigned have = 0;
    while (number < EVENT_MAX_RECORDS) {
        const unsigned asked = static_cast<unsigned>(sizeof block) - have;
        const int n = dos_read(handle, block + have, asked);
        if (n <= 0) break;
        // A read comes back short only at the end of the file (or on an
        // error): no further read is needed to learn that.
        const bool last = static_cast<unsigned>(n) < asked;
        have += static_cast<unsigned>(n);
        unsigned used = 0;
        for (; have - used >= FD_EVENT_SIZE && number < EVENT_MAX_RECORDS; used += FD_EVENT_SIZE) {
            const uint8_t* r = block + used;
            if (r[EV_KIND] == FD_EVENT_OFFSET) offset = (r[EV_HOUR] * 60 + r[EV_MINUTE]) * 60;
            take(r, number++, offset, context);
        }
        if (last) break;
        memmove(block, block + used, have - used);
        have -= used;
    }
}
