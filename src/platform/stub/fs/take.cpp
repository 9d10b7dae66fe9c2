// The stub's taker: no machine, no process, nothing to tell.
#include "platform/dos_taken.h"
#include "platform/host_take.h"

const TakenTaker& take_self() {
    static const TakenTaker self{'p', 0, 0, 0};
    return self;
}
int take_owner_state(uint32_t, uint32_t) { return TAKE_OWNER_UNKNOWN; }
uint64_t take_nonce() { return 0; }
int dos_take_rights(const char*) { return DOS_TAKE_UNKNOWN; }
