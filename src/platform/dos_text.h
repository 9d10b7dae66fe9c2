// Text streams: a file opened for reading in text mode. Every CR is dropped,
// and a Ctrl-Z (0x1A) or a read error ends the file.
#pragma once

struct DosTextFile {
    int handle;
    int eof;
    unsigned pos;
    unsigned len;
    char buf[512];
};

// Opens into the caller's structure; returns it, or null with the DOS error
// code itself (untranslated) in dos_error_number.
DosTextFile* dos_text_open(const char* path, DosTextFile* f);
// The next character (0..255), or -1 at the end of the file.
int dos_text_getc(DosTextFile* f);
void dos_text_close(DosTextFile* f);
