// Case mapping. The ASCII letters change everywhere; bytes 128..255 change
// only by the upper half's pairs that the platform set (Windows: those of
// its OEM code page, as DOS's country table had them), so that on POSIX
// names in UTF-8 survive upper-casing as bytes.
#pragma once

char dos_toupper(char c);
char dos_tolower(char c);
void dos_strupr(char* s);
void dos_strlwr(char* s);
// Case-insensitive compare of at most n characters, like strncasecmp.
int dos_strnicmp(const char* a, const char* b, unsigned n);
int dos_stricmp(const char* a, const char* b);

// The upper and lower case of each byte 128..255 (index 0 for byte 128) of
// the platform's single-byte code page, whose names are then one byte a
// character; null for none: the bytes stay as they are, and names are
// taken as UTF-8 where characters are counted.
void dos_case_set_upper_half(const unsigned char* upper, const unsigned char* lower);
bool dos_case_single_byte();
