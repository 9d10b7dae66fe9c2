/*
 * One block serves every walk, so a `take` must not start another.
 */
#include "events/record_walk.h"

uint8_t event_block[EVENT_RECORDS_PER_READ * FD_EVENT_SIZE];
