// INT 16h over the platform's keyboard: the function's meaning, the key
// buffer, and a read's wait for a key where one can come. Each platform
// gives how keys come in (the functions marked "platform").
#pragma once
#include <cstdint>

#include "platform/common/keyboard_queue.h"

enum KeySource {
    KEY_SOURCE_NONE,     // no keyboard: no key can come
    KEY_SOURCE_READY,    // a keyboard that a read may wait on
    KEY_SOURCE_PENDING,  // input is left over that the buffer had no room for
};

// Platform: puts the keys typed so far into `queue`; no wait but for the rest of a key begun.
KeySource key_source_take(KeyQueue* queue, bool peek);
// Platform: waits for input on the keyboard the last take found; false when it is gone.
bool key_source_wait();
// bios_keyboard over the platform's keys: the zero flag, the word in *ax.
bool key_service(uint8_t function, uint16_t* ax);
