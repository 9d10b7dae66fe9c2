#include "platform/common/give_back.h"

#include <cstdio>

#include "platform/common/dos_path_split.h"
#include "platform/common/find_match.h"
#include "platform/host_take.h"

namespace {

struct ListingSpace {
    alignas(8) unsigned char bytes[FIND_LISTING_ROOM];
};

}  // namespace

// Only a leftover of this kind of taker on this machine can be told about:
// another machine's process ids mean nothing here. Its own process's are
// never leftovers while it runs.
int taken_verdict(const char* name, TakenName* taken) {
    if (!taken_name_parse(name, taken) || !find_name_allowed(taken->original)) return DOS_LEFTOVER_NO_NAME;
    const TakenTaker& self = take_self();
    if (!taken_same_machine(taken->taker, self)) return DOS_LEFTOVER_ELSEWHERE;
    if (taken->taker.process == self.process && taken->taker.start == self.start) return DOS_LEFTOVER_TAKING;
    return take_owner_state(taken->taker.process, taken->taker.start) == TAKE_OWNER_GONE ? DOS_LEFTOVER_GIVEN_BACK
                                                                                         : DOS_LEFTOVER_TAKING;
}

void give_back_listed(FindListing* l, const DosFoundEntry& directory, const char* name) {
    TakenName taken;
    if (taken_verdict(name, &taken) == DOS_LEFTOVER_GIVEN_BACK) find_give_back(l, directory, name, taken.original);
}

// The check's own listing, one at a time: it runs on the program's thread
// only, and takes no heap memory.
int dos_leftovers(const char* dos_directory, DosLeftover* out, int room) {
    static ListingSpace space;
    FindListing* l = reinterpret_cast<FindListing*>(space.bytes);
    find_listing_reset(l);
    DosFoundEntry directory;
    directory.name[0] = '\0';
    const DosPathParts parts = dos_path_split(dos_directory);
    int found = -1;
    if (!parts.name_length && find_listing_locate(l, dos_directory, parts, &directory) &&
        find_first_list(l, &directory)) {
        found = 0;
        DosRawEntry e;
        while (find_listing_next(l, &e)) {
            if (!taken_name_prefixed(e.name) || (e.attributes & DOS_ATTR_DIRECTORY)) continue;
            if (found < room) {
                DosLeftover& o = out[found];
                std::snprintf(o.name, sizeof o.name, "%s", e.name);
                o.state = static_cast<uint8_t>(taken_verdict(o.name, &o.taken));
                o.time = find_listing_settle(l, &e) ? find_dos_stamp(e.time) : 0;
            }
            ++found;
        }
    }
    find_listing_close(l);
    return found;
}
