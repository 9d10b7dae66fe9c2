// The firing of the scheduled exit when it falls due: an event's, marked
// first, or a semaphore's, its file deleted first when the entry asks.
#pragma once
#include <cstdint>

// Once a second: ends the process when the scheduled exit is due.
void fire_due(uint32_t now);
