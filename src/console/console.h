// Console output: every text the operator sees goes through con_puts.
#pragma once

// The VIDEO choices: DOS and ANSI write standard output (dos_char_output),
// BIOS and INT29 the screen (bios_teletype_output, dos_fast_console_output).
enum ConsoleChannel { CON_DOS = 0, CON_BIOS = 1, CON_INT29 = 2, CON_ANSI = 3 };

// Chooses the channel from VIDEO (ANSI, BIOS, DOS, INT29, any letter case),
// else `default_channel`, and installs its writer.
void con_init(ConsoleChannel default_channel);
// The console as before con_init: the DOS writer, page 0 (for tests).
void con_reset();
// The channel that a VIDEO value names; false for a name it doesn't know.
bool con_channel_named(const char* name, ConsoleChannel* channel);
// The channel of the waiting program when VIDEO names none.
const ConsoleChannel CON_VIDEO_DEFAULT = CON_BIOS;
// The channel's VIDEO name, upper case ("BIOS").
const char* con_channel_name(ConsoleChannel channel);
// The VIDEO names, "ANSI, BIOS, DOS, INT29", in `out` (cut to `size`); returns `out`.
const char* con_channel_list(char* out, unsigned size);
// Writes a terminated text; each LF goes out as CR LF. A text of up to 255
// characters goes out as one write, so nothing comes between its bytes.
void con_puts(const char* text);
// Formats into the 256-byte buffer (a longer text is cut at 255 characters),
// writes it, and returns the count written.
int con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Copies `text` into `out` (`size` bytes, the text cut to fit) for showing
// it: every control byte (0x00-0x1F, 0x7F) becomes '?'. Names and texts read
// from the disk or the environment go through it, so none can move the
// cursor, forge a line or command the terminal; bytes from 0x80 up stay, so
// UTF-8 names stay readable. Returns `out`.
enum { CON_PLAIN_SIZE = 256 };
const char* con_plain(const char* text, char* out, unsigned size);
