// One scan of the semaphore watch: every directory it searches is read once
// for all the names looked for there (the FD exit semaphore, the semaphores
// of the settings and their ifnotexist names); the decisions then follow in
// their order: the exit semaphore first, then the entries in list order,
// first found first. The work space is sized by the settings, so every
// directory is read once however many entries there are; an entry that
// finds more than it keeps (or that the heap has no room for) is searched
// on its own, in its turn, to the same decisions. It may run on the
// worker (scan_handoff.h), so it holds to what is safe on any thread: the
// rules (sem_rules.h) and the disk; what it decides goes up as records
// (scan_decision.h) through `decide`, to run on the program's thread.
#pragma once
#include <cstdint>

#include "semaphores/scan_decision.h"

void sem_scan(uint32_t now, ScanDecide decide);
// Whether any directory the scan reads needs the worker; false when all of
// them are on local disks, where the scan runs on the program's thread.
// It plans the scan, which sem_scan_planned then makes.
bool sem_scan_needs_worker();
void sem_scan_planned(uint32_t now, ScanDecide decide);
// The directories of the last plan (made by sem_scan_needs_worker or
// sem_scan), in the order the scan reads them; each a DOS directory ("" for
// the current one).
unsigned sem_scan_directories();
const char* sem_scan_directory(unsigned i);
// Where the last scan made here found directory i on the host ("": not
// there); null when the scan ran on the helper, which keeps what it found.
const char* sem_scan_directory_found(unsigned i);
