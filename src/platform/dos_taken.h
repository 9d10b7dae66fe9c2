// Whether a take of found entries (dos_delete_found) in a directory can be
// the only one, as tarvik --check reports it, only read: nothing here writes.
#pragma once

// What the directory lets this user do to the entries in it, as far as can
// be told without writing anything.
enum DosTakeRights {
    DOS_TAKE_ONE_TAKER,    // a rename and a deletion: one taker per semaphore
    DOS_TAKE_DELETE_ONLY,  // no rename to a new name, a deletion only: entries are deleted as found, and of
                           // several takers more than one can see a deletion succeed
    DOS_TAKE_NEITHER,      // neither: found semaphores can't be taken
    DOS_TAKE_UNKNOWN,      // nothing to tell by (no such directory)
};
// Of the directory part of a DOS path ("C:\SEM\").
int dos_take_rights(const char* dos_directory);
