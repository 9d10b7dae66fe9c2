// Console output: every text the operator sees goes through con_puts.
#pragma once

enum ConsoleChannel { CON_DOS = 0, CON_BIOS = 1, CON_INT29 = 2, CON_ANSI = 3 };

// Chooses the channel from VIDEO (ANSI, BIOS, DOS, INT29, any letter case),
// else `default_channel`, and installs its writer.
void con_init(ConsoleChannel default_channel);
// Writes a terminated text; each LF goes out as CR LF.
void con_puts(const char* text);
// Formats into the 256-byte buffer, writes it, returns the count formatted.
int con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Back to the state before con_init (the DOS writer, page 0).
void con_reset();
