// Text streams: a file opened for reading in text mode. Every CR is dropped,
// and a Ctrl-Z (0x1A) or a read error ends the file; the error is kept.
#pragma once

struct DosTextFile {
    int handle;  // the platform's (POSIX a descriptor, Windows a DOS number); -1 when closed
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
// POSIX takes no sharing lock; Windows takes a number of the DOS handle table.
DosTextFile* dos_text_open(const char* path, DosTextFile* f);
// Right after the open: passes a UTF-8 byte-order mark (EF BB BF) at the
// start of the file, which an editor such as Notepad writes first. Returns 1
// when there was one: the file's text is UTF-8.
int dos_text_skip_byte_order_mark(DosTextFile* f);
// The next character (0..255), or -1 at the end of the file.
int dos_text_getc(DosTextFile* f);
void dos_text_close(DosTextFile* f);

// The text of a file marked as UTF-8, converted in place to the code page
// that names are in. Left as it was when it is not UTF-8, or when it holds a
// character that code page lacks (a name with it could never be found).
enum DosTextConversion { DOS_TEXT_CONVERTED, DOS_TEXT_NOT_UTF8, DOS_TEXT_NOT_IN_CODE_PAGE };
DosTextConversion dos_text_from_utf8(char* text);
// For a file without the mark, whose bytes are taken as they are: whether
// its upper half rather reads as UTF-8, or as the ANSI code page's letters
// where the code page of names shows other characters.
enum DosTextLook { DOS_TEXT_AS_WRITTEN, DOS_TEXT_LOOKS_UTF8, DOS_TEXT_LOOKS_ANSI };
DosTextLook dos_text_look(const char* text);
