// The leftovers of takes cut short (dos_delete_found's rename done, its
// deletion not) in a directory, as tarvik --check reports them, only read;
// the same on every platform (give_back.cpp), over the platform's listing.
#pragma once
#include <cstdint>

#include "platform/common/dos_found_entry.h"
#include "platform/common/taken_name.h"

enum DosLeftoverState : uint8_t {
    DOS_LEFTOVER_GIVEN_BACK,  // this machine's, its taker gone: a scan that lists the directory gives it back
    DOS_LEFTOVER_TAKING,      // this machine's, its taker still runs (or can't be told about): it waits
    DOS_LEFTOVER_ELSEWHERE,   // another machine's (or the other kind's): left alone, given back only there
    DOS_LEFTOVER_NO_NAME,     // carries no name it could be given back under (an older format, a name made
                              // by hand): left alone
};

struct DosLeftover {
    char name[DOS_HOST_NAME_SIZE];  // the hidden name, as the host spells it
    TakenName taken;                // what it carries; not for DOS_LEFTOVER_NO_NAME
    uint32_t time;                  // its last write, as in DosFindData (0: not told)
    uint8_t state;                  // DosLeftoverState
};

// The leftovers in the directory part of a DOS path ("C:\SEM\"), in the
// host's order: how many there are (the first `room` of them in `out`), or
// -1 when it names no directory that can be listed.
int dos_leftovers(const char* dos_directory, DosLeftover* out, int room);
