// The stub's keyboard: none, so no key can come and a read does not wait.
#include "platform/common/key_service.h"
#include "platform/dos_keyboard.h"

KeySource key_source_take(KeyQueue*, bool) { return KEY_SOURCE_NONE; }
bool key_source_wait() { return false; }
bool bios_keyboard(uint8_t function, uint16_t* ax) { return key_service(function, ax); }
