// Text streams: a file opened for reading in text mode, the same on every
// platform over the raw reads of host_text.h. Every CR is dropped, and a
// Ctrl-Z (0x1A) or a read error ends the file; the error is kept.
#pragma once

struct DosTextFile {
    int handle;  // the platform's (text_stream_open); -1 when closed
    int eof;
    int error;  // the error number of a read that failed; 0: none
    unsigned pos;
    unsigned len;
    char buf[512];
};

// Opens an ordinary file into the caller's structure with compatibility
// sharing: refused (32) while another program holds it denying reads. Returns
// it, or null with the DOS error code itself (untranslated) in dos_error_number
// (a host failure with a text of its own, such as a failing device, leaves
// its DosHostErrorNumber instead).
DosTextFile* dos_text_open(const char* path, DosTextFile* f);
// Right after the open: passes a UTF-8 byte-order mark (EF BB BF) at the
// start of the file, which an editor such as Notepad writes first. Returns 1
// when there was one: the file's text is UTF-8.
int dos_text_skip_byte_order_mark(DosTextFile* f);
// The next character (0..255), or -1 at the end of the file.
int dos_text_getc(DosTextFile* f);
void dos_text_close(DosTextFile* f);
