// Placeholder until terminal input is decoded: reports an empty buffer.
#include "platform/dos_keyboard.h"
#include "platform/posix/host/terminal.h"

bool bios_keyboard(uint8_t, uint16_t* ax) {
    *ax = 0;
    return true;
}
void posix_terminal_restore() {}
void posix_terminal_reenter() {}
