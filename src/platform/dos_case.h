// Case mapping. Only the ASCII letters change: bytes 128..255 stay as they
// are, so names in UTF-8 survive upper-casing.
#pragma once

char dos_toupper(char c);
char dos_tolower(char c);
void dos_strupr(char* s);
void dos_strlwr(char* s);
// ASCII case-insensitive compare of at most n characters, like strncasecmp.
int dos_strnicmp(const char* a, const char* b, unsigned n);
int dos_stricmp(const char* a, const char* b);
