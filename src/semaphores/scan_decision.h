// What the scan hands up to the program's thread, wherever it runs: one
// record for each thing it tells or asks, in the scan's order, and the one
// call that carries it (given by whoever runs the scan: scan_handoff.h).
// The record is flat bytes, so that it crosses to the worker's other side
// as it is; a decision new to the scan is a kind here and its case where
// the records are run.
#pragma once
#include <cstdint>

#include "platform/common/dos_find.h"
#include "semaphores/sem_rules.h"
#include "settings/settings.h"

enum ScanDecisionKind {
    SCAN_READING,       // tells: the DOS directory or configured name read next (`text`)
    SCAN_PASSED_BY,     // asks: whether `entry` passes the file `found` by
    SCAN_TAKE_START,    // asks: whether the take of the FD exit semaphore `text` is tried (the scan then deletes it)
    SCAN_TAKE_OUTCOME,  // asks, with the deletion's `code`: whether it was taken
    SCAN_EXIT_TAKEN,    // tells: the taken one's exit; does not come back
    SCAN_SCHEDULE,      // tells: the file `text` that `entry` found, for its exit
};

struct ScanDecision {
    ScanDecisionKind kind;
    bool answer;             // what an asking kind is told
    const ExitEntry* entry;  // the settings: fixed before any scan
    uint32_t now;            // the scan's time
    uint32_t time, size;     // the file's, as the scan found it
    int code;                // 0, or the DOS error of the deletion
    char drive[SEM_DRIVE_SIZE];
    char directory[SEM_DIRECTORY_SIZE];
    char text[DOS_HOST_NAME_SIZE];  // a found name, or what is read next
    DosFoundEntry found;            // last: a record that tells only what is read stops before it
};
static_assert(int{SEM_PATH_SIZE} <= int{DOS_HOST_NAME_SIZE}, "what is read next fits the text");

// Hands the record up and returns once it has run there, its answer set.
typedef void (*ScanDecide)(ScanDecision* decision);
