// The code page that names are in, as a settings file's text meets it: a
// file marked as UTF-8 (its byte-order mark, dos_text_skip_byte_order_mark)
// converted to it, and a look at a file without the mark.
#pragma once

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
