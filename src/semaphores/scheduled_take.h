// The take of a scheduled semaphore's file at its exit, for an entry that
// asks for its deletion: as for an FD exit semaphore, exactly one of the
// instances that scheduled it takes it.
#pragma once

enum ScheduledTake {
    SEM_TAKEN,    // deleted, or nothing to delete: the exit follows
    SEM_GONE,     // someone else had it first: the scheduled exit is dropped
    SEM_REFUSED,  // it can't be deleted (the error number says why)
    SEM_LATER,    // not tried: a scan is out; tried again at the next pass
};

// At the scheduled semaphore's exit, the breaks held: deletes exactly the
// file the scan found, the clock going on while its directory answers.
ScheduledTake sem_take_scheduled();
