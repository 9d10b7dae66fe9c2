// The take of a found entry (dos_delete_found), the same on every platform
// that renames: the entry is renamed to a hidden name of this process's own
// (taken_name.h), so that of several takers exactly one rename finds it,
// then deleted under that name; a deletion that fails puts it back. Where
// the hidden name can't be made or the directory refuses the rename, the
// entry is deleted as found instead: one taker is then not guaranteed.
// Each platform gives the OS calls of the steps, on its own state of the
// entry (TakeEntry).
#pragma once

// The platform's state of the entry being taken: its own structure.
struct TakeEntry;

// What a rename to the hidden name came to, besides a DOS code.
enum : int {
    TAKE_RENAMED = 0,
    TAKE_NAME_IN_USE = -1,      // an entry of the hidden name exists: another name is tried
    TAKE_DELETE_AS_FOUND = -2,  // the rename can't be made there: the entry is deleted as found
};

// Takes the entry found as `name`: 0, or the DOS code of the step that
// failed (2 when another taker won).
int take_found(TakeEntry* entry, const char* name);

// The platform's steps, in the order take_found uses them:
// Renames the entry to `hidden`, replacing nothing: TAKE_RENAMED,
// TAKE_NAME_IN_USE, TAKE_DELETE_AS_FOUND, or a DOS code.
int take_rename_hidden(TakeEntry* entry, const char* hidden);
// Deletes the entry, renamed to `hidden`: 0, or a DOS code.
int take_delete_renamed(TakeEntry* entry, const char* hidden);
// Puts the entry renamed to `hidden` back under its found name, replacing
// nothing, after its deletion failed.
void take_put_back(TakeEntry* entry, const char* hidden);
// Deletes the entry under its found name, not renamed: 0, or a DOS code.
int take_delete_as_found(TakeEntry* entry);
