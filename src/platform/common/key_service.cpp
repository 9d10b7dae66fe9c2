#include "platform/common/key_service.h"

#include "platform/dos_keyboard.h"

namespace {

KeyQueue queue;

}  // namespace

bool key_service(uint8_t function, uint16_t* ax) {
    const bool enhanced = function == BIOS_KEY_READ_ENHANCED || function == BIOS_KEY_PEEK_ENHANCED;
    const bool peek = function == BIOS_KEY_PEEK || function == BIOS_KEY_PEEK_ENHANCED;
    if (!peek && function != BIOS_KEY_READ && function != BIOS_KEY_READ_ENHANCED) {
        *ax = 0;  // the shift states and the rest: no host tells them
        return true;
    }
    for (;;) {
        const KeySource source = key_source_take(&queue, peek);
        uint16_t word;
        if (key_queue_get(&queue, enhanced, !peek, &word)) {
            *ax = word;
            return false;
        }
        // A read waits for a key, but only where one can come.
        if (peek || source == KEY_SOURCE_NONE || !key_source_wait()) {
            *ax = 0;
            return true;
        }
    }
}
