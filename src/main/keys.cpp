/*
 * Fetches key words through the selected pair of BIOS functions and acts on them. A word that is
 * no built-in key is looked up in exit_list, where the first bound match ends the process; an
 * unmatched word is only printed.
 */
#include "main/keys.h"

#include "console/clock_line.h"
#include "console/console.h"
#include "console/exit_codes.h"
#include "platform/dos_env.h"
#include "platform/dos_keyboard.h"
#include "platform/dos_process.h"
#include "settings/key_entry.h"
#include "settings/settings.h"

uint8_t key_peek_function = BIOS_KEY_PEEK;
uint8_t key_read_function = BIOS_KEY_READ;

// Peek and read switch together, so that a key seen by one kind of peek is taken by the read of
// the same kind.
void keys_use_enhanced(bool enhanced) {
    key_peek_function = enhanced ? BIOS_KEY_PEEK_ENHANCED : BIOS_KEY_PEEK;
    key_read_function = enhanced ? BIOS_KEY_READ_ENHANCED : BIOS_KEY_READ;
}

int16_t bios_key(uint8_t function) {
    uint16_t ax = 0;
    const bool zero_flag = bios_keyboard(function, &ax);
    if (function == BIOS_KEY_PEEK || function == BIOS_KEY_PEEK_ENHANCED) {
        // The zero flag decides, not the word: a waiting key can itself have word 0, which goes
        // back as -1.
        if (zero_flag) return 0;
        return ax == 0 ? int16_t{-1} : static_cast<int16_t>(ax);
    }
    return static_cast<int16_t>(ax);
}

namespace {

void list_keys() {
    con_puts("\r\n");
    show_clock(0);
    for (const ExitEntry* e = exit_list; e; e = e->next) {
        if (!key_entry_listed(e)) continue;
        // The key name is padded or cut to 12 characters, which keeps the descriptions in one
        // column.
        con_printf(" %-12.12s: %s\r\n", e->key, e->description);
        show_clock(0);
    }
    con_puts("\r\n");
    show_clock(0);
}

void shell() {
    con_puts("Shelling to DOS ...\r\n");
    dos_run_shell(dos_getenv("COMSPEC"));
    con_puts("\r\n\r\n");
    show_clock(0);
    con_puts("Returning ...\r\n");
    show_clock(0);
}

}  // namespace

void handle_key(uint16_t word) {
    switch (word) {
    case KEY_ALT_K: list_keys(); return;
    // This case relies on dos_exit not returning; otherwise control would run on into the shell.
    case KEY_ALT_Q: con_puts("Exiting ...\r\n"); dos_exit(EXIT_ALT_Q);
    case KEY_ALT_Z: shell(); return;
    default: break;
    }
    for (const ExitEntry* e = exit_list; e; e = e->next) {
        // A bound scan code 0 is compared like any other: a peek of -1 reads word 0.
        if (e->scancode == word && key_entry_bound(e)) {
            con_printf("Key %s pressed, exiting with errorlevel %d\r\n", e->key, e->errorlevel);
            dos_exit(e->errorlevel);
        }
    }
    con_printf("Key pressed: %04xh\r\n", word);
}
