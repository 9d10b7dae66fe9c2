// Semaphore files whose deletion failed. Each is reported once and then
// passed by while it stays, so that no exit is taken, or scheduled, on the
// same file over and over.
#pragma once
#include "platform/dos_find.h"

enum { UNDELETABLE_LIMIT = 16 };

// True when the entry is in the table; it then counts as seen by this scan.
bool undeletable_known(const DosFoundEntry* entry);
// Adds the entry, as seen by this scan.
void undeletable_add(const DosFoundEntry* entry);
// Around each scan: an entry the scan did not see is forgotten.
void undeletable_scan_begin();
void undeletable_scan_end();
