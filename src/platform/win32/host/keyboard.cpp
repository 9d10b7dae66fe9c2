#include <windows.h>

#include "platform/common/key_service.h"
#include "platform/dos_keyboard.h"
#include "platform/dos_time.h"
#include "platform/win32/fs/code_page.h"
#include "platform/win32/host/console.h"
#include "platform/win32/host/idle_wait.h"
#include "platform/win32/host/key_event.h"

// INT 16h on a Windows console: the console's key events (scan code,
// enhanced flag, modifiers) become BIOS key
// words, which wait in a buffer of 15, as the BIOS's, in the order they
// came. Without a console a peek finds no key and a read gives 0.

namespace {

AltKeypad alt_keypad;
HANDLE take_input = nullptr;  // the console the last take read from

// The idle wait's answer, while it is fresh: a take within this many
// milliseconds of a wait that found the console quiet trusts it.
constexpr uint64_t QUIET_FRESH_MS = 10;
bool quiet_seen = false;
uint64_t quiet_at_ms = 0;

// A typed character in the OEM code page, the one the program's texts are in.
uint8_t oem_character(WCHAR c) {
    if (c < 0x80) return static_cast<uint8_t>(c);
    char byte[4];
    return win32_oem_from_wide(&c, 1, byte, sizeof byte, WIN32_EXACT) == 1 ? static_cast<uint8_t>(byte[0]) : 0;
}

// At most this many events are read in one take, so that a flood can't
// hold the program; the rest is read at the next.
constexpr DWORD TAKE_EVENTS_MAX = 4096;
constexpr DWORD READ_CHUNK = 64;

// Takes in the events the console holds; the keys the buffer has no room for
// are dropped, as the BIOS drops them.
void take_events(KeyQueue* queue, HANDLE input) {
    for (DWORD taken = 0; taken < TAKE_EVENTS_MAX;) {
        // Asked by a wait that does not wait: wine's console takes in what
        // its terminal sent only for a wait on the input.
        if (WaitForSingleObject(input, 0) != WAIT_OBJECT_0) return;
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(input, &waiting) || waiting == 0) return;
        INPUT_RECORD records[READ_CHUNK];
        DWORD got = 0;
        if (!ReadConsoleInputW(input, records, waiting < READ_CHUNK ? waiting : READ_CHUNK, &got) || got == 0) return;
        taken += got;
        for (DWORD i = 0; i < got; ++i) {
            if (records[i].EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
            const ConsoleKeyEvent event = {k.bKeyDown != FALSE,
                                           k.wVirtualKeyCode,
                                           k.wVirtualScanCode,
                                           static_cast<uint16_t>(k.uChar.UnicodeChar),
                                           static_cast<uint32_t>(k.dwControlKeyState),
                                           oem_character(k.uChar.UnicodeChar)};
            uint16_t standard, enhanced;
            if (!console_key_words(&alt_keypad, event, &standard, &enhanced)) continue;
            // A held key's repeats, as far as the buffer takes them.
            for (WORD n = k.wRepeatCount ? k.wRepeatCount : 1; n > 0; --n)
                if (!key_queue_put(queue, standard, enhanced)) break;
        }
    }
}

}  // namespace

HANDLE win32_keyboard_idle_input() {
    // Wine's console takes in what its terminal sent only when asked, so a
    // key wakes no wait on it: there the peek looks at the console itself.
    static const bool keys_wake_waits = !GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version");
    return keys_wake_waits ? take_input : nullptr;
}

void win32_keyboard_idle_seen(bool input) {
    quiet_seen = !input;
    if (quiet_seen) quiet_at_ms = dos_monotonic_ms();
}

KeySource key_source_take(KeyQueue* queue, bool) {
    take_input = win32_console_input();
    if (!take_input) return KEY_SOURCE_NONE;
    const bool quiet = quiet_seen && dos_monotonic_ms() - quiet_at_ms <= QUIET_FRESH_MS;
    quiet_seen = false;
    if (!quiet) take_events(queue, take_input);
    return KEY_SOURCE_READY;
}

bool key_source_wait() {
    WaitForSingleObject(take_input, INFINITE);
    return true;
}

bool bios_keyboard(uint8_t function, uint16_t* ax) { return key_service(function, ax); }
