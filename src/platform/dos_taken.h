// The takes of found entries (dos_delete_found) as tarvik --check reports
// them, only read: the leftovers of takes cut short in a directory, and
// whether a take there can be the only one. Nothing here writes.
#pragma once
#include <cstdint>

#include "platform/common/taken_name.h"
#include "platform/dos_find.h"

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

// What the directory lets this user do to the entries in it, as far as can
// be told without writing anything.
enum DosTakeRights {
    DOS_TAKE_ONE_TAKER,    // a rename and a deletion: one taker per semaphore
    DOS_TAKE_DELETE_ONLY,  // no rename to a new name, a deletion only: entries are deleted as found, and of
                           // several takers more than one can see a deletion succeed
    DOS_TAKE_NEITHER,      // neither: found semaphores can't be taken
    DOS_TAKE_UNKNOWN,      // nothing to tell by (no such directory)
};
// POSIX: the kernel's access check of the directory for this user, which
// grants a rename and a deletion with one right (writing the directory):
// DOS_TAKE_ONE_TAKER or DOS_TAKE_NEITHER. A file server or a security module
// that refuses one and allows the other shows it only when tried, and
// --check tries nothing. Windows: the directory opened for the right to add
// an entry, which a rename to a new name needs and a deletion does not.
int dos_take_rights(const char* dos_directory);
