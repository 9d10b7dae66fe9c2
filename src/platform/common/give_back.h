// The leftovers of takes cut short (a crash between dos_delete_found's
// rename and its deletion), for every platform: which of them this
// process gives back, when a scan lists them.
#pragma once
#include "platform/common/dos_found_entry.h"
#include "platform/common/dos_leftovers.h"
#include "platform/common/taken_name.h"
#include "platform/host_find.h"

// What a listed hidden name is to this process (DosLeftoverState); `taken`
// receives what it carries.
int taken_verdict(const char* name, TakenName* taken);

// A scan's listing met the hidden name `name` in `directory`: this
// machine's leftover whose taker is gone goes back under its original name
// (find_give_back). Every other one is left as it is.
void give_back_listed(FindListing* l, const DosFoundEntry& directory, const char* name);
