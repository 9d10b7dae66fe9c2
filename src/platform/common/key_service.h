// INT 16h over the platform's keyboard: the function's meaning, the key
// buffer, and a read's wait for a key where one can come. Each platform
// gives how keys come in (platform/host_keys.h).
#pragma once
#include <cstdint>

#include "platform/host_keys.h"

// bios_keyboard over the platform's keys: the zero flag, the word in *ax.
bool key_service(uint8_t function, uint16_t* ax);
