// Semaphore files whose deletion failed. Each is reported once and then
// passed by while it stays, so that no exit is taken, or scheduled, on the
// same file over and over.
#pragma once
#include <cstdint>

#include "platform/common/dos_found_entry.h"

enum { UNDELETABLE_LIMIT = 16 };
// How long an exit semaphore that could not be deleted, and has not
// changed, is left alone before it is tried again.
enum { UNDELETABLE_RETRY_S = 60 };

// True when the entry is in the table; it then counts as seen by this scan.
bool undeletable_known(const DosFoundEntry* entry);
// Adds the entry, as seen by this scan and tried at `now`, with the time
// stamp and size it had.
void undeletable_add(const DosFoundEntry* entry, uint32_t time, uint32_t size, uint32_t now);
// Whether the entry is to be tried now: one not in the table always; one in
// it when its time stamp or size changed or UNDELETABLE_RETRY_S have passed
// since its last try (that try then counts as made at `now`).
bool undeletable_retry_due(const DosFoundEntry* entry, uint32_t time, uint32_t size, uint32_t now);
// Around each scan: an entry the scan did not see is forgotten.
void undeletable_scan_begin();
void undeletable_scan_end();
// The table emptied (for tests).
void undeletable_reset();
