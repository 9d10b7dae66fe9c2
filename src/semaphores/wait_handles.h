// The descriptors the wait needs, made sure of at the end of the start-up:
// one rule and one report for the waiting program and tarvik --check.
#pragma once

// 0; or -1, the report of what can't be had, without its line end, in
// `out`: the handles held back for the event file's mark, or the room for
// the semaphore watch (its worker and the keyboard included).
int keep_wait_handles(char* out, unsigned size);
