// What each platform gives the take of a found entry and the give-back of
// a take's leftover (platform/common/give_back.cpp): who this process is as
// a taker, whether another taker of this machine still runs, and random
// bits for a hidden name. The format of the hidden name is the common
// part's (platform/common/taken_name.h).
#pragma once
#include <cstdint>

#include "platform/common/taken_name.h"

// This process as a taker, worked out once: its kind, its machine, its
// process id and the hash of its start.
const TakenTaker& take_self();

enum TakeOwner { TAKE_OWNER_RUNS, TAKE_OWNER_GONE, TAKE_OWNER_UNKNOWN };

// Whether the taker `process` of this machine, started as `start` says, still
// runs. A process that can't be told about counts as running (UNKNOWN): its
// leftover then waits, which loses nothing; a wrong "gone" could only hand
// an entry back while its taker is between the rename and the deletion,
// whose deletion then finds nothing to delete and waits on.
int take_owner_state(uint32_t process, uint32_t start);

// Fresh random bits for a hidden name (the low 48 are used).
uint64_t take_nonce();
