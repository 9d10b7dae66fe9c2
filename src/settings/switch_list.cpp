/*
 * Prints a table of switches on the console, a line per row, with the help texts lined up in one
 * column. Each row counts the characters it has written so far, and a run of blanks fills the gap
 * before its help text.
 */
#include "settings/switch_list.h"

#include <cstring>

#include "console/console.h"

namespace {

enum { HELP_COLUMN = 25, MAX_BLANKS = 127 };

// Each line overwrites the run of blanks in front of its help text.
char blanks[MAX_BLANKS + 1];

int put(const char* text) {
    con_puts(text);
    return static_cast<int>(strlen(text));
}

}  // namespace

int list_switches(const SwitchDef* table) {
    for (const SwitchDef* row = table; row->name; ++row) {
        int count = put("  /");
        if (row->flags & SW_ONOFF) count += put("[no]");
        count += put(row->name);
        if (row->flags & SW_VALUE) count += con_printf("=<%s>", row->value_name ? row->value_name : row->name);
        if (row->help) {
            int n = HELP_COLUMN - count;
            // A row already past the column still gets one blank: with 27 characters written, 25 -
            // 27 = -2 becomes 1.
            if (n < 1) n = 1;
            if (n > MAX_BLANKS) n = MAX_BLANKS;
            memset(blanks, ' ', n);
            blanks[n] = '\0';
            con_puts(blanks);
            con_puts(row->help);
        }
        con_puts("\r\n");
    }
    return 0;
}
