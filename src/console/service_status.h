// What the service manager is told (platform/service_notify.h): that the
// start-up succeeded, and what the program waits for, in the terms of its
// screen lines. Each state is sent once, when it changes.
#pragma once
#include <cstdint>

// The start-up succeeded and the wait begins.
void status_ready();
// The event the wait is for: its number, errorlevel and due time (local,
// DOS seconds); `nothing_due` when none is scheduled.
void status_next_event(int event, int errorlevel, uint32_t due, bool nothing_due);
// A configured semaphore was found: its name, errorlevel and exit time.
void status_semaphore_found(const char* name, int errorlevel, uint32_t due);
// The last status sent forgotten (for tests).
void status_reset();
