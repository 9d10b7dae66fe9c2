// What each platform gives the INT 16h loop of dos_keyboard.h
// (platform/common/key_service.cpp): the keys typed, and a wait for more.
#pragma once
#include "platform/common/keyboard_queue.h"

enum KeySource {
    KEY_SOURCE_NONE,   // no keyboard: no key can come
    KEY_SOURCE_READY,  // a keyboard that a read may wait on
};

// Puts the keys typed so far into `queue`, dropping those it has no room
// for; no wait but for the rest of a key begun.
KeySource key_source_take(KeyQueue* queue, bool peek);
// Waits for input on the keyboard the last take found; false when it is gone.
bool key_source_wait();
