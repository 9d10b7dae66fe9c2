#include "platform/common/take_protocol.h"

#include "platform/common/taken_name.h"
#include "platform/host_take.h"

namespace {

// Fresh names tried when the one made exists already. Nobody can make one
// beforehand (48 random bits): only a random source gone wrong meets this
// many, and then the entry is deleted as found.
enum { NAME_TRIES = 16 };

}  // namespace

int take_found(TakeEntry* entry, const char* name) {
    char own[TAKEN_NAME_MAX + 1];
    // Someone made the name beforehand: another, at once. Nothing of it
    // concerns the semaphore, so nothing is reported. A name that the
    // hidden name can't carry (too long, control bytes) could never be
    // given back after a crash: it is deleted as found.
    int renamed = TAKE_NAME_IN_USE;
    for (int tries = 0; renamed == TAKE_NAME_IN_USE; ++tries)
        renamed = tries < NAME_TRIES && taken_name_make(take_self(), take_nonce(), name, own)
                      ? take_rename_hidden(entry, own)
                      : TAKE_DELETE_AS_FOUND;
    if (renamed == TAKE_DELETE_AS_FOUND) return take_delete_as_found(entry);
    if (renamed != TAKE_RENAMED) return renamed;
    const int code = take_delete_renamed(entry, own);
    if (code) take_put_back(entry, own);
    return code;
}
