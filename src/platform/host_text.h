// What each platform gives the text stream of dos_text.h (platform/common/text_stream.cpp): the open of a file for
// reading, the raw reads and the close of the handle it opened. The text
// rules (CR dropped, Ctrl-Z ends the file) are the common part's.
#pragma once

// A handle of the file opened for reading, or -1 with the DOS error code
// itself (untranslated) in *code, or, for a host failure with a text of its
// own, its DosHostErrorNumber.
int text_stream_open(const char* path, int* code);
// Bytes read into `buf`, 0 at the end of the file, or -1 when the read
// failed (its number, as a handle's read leaves it, in dos_error_number).
int text_stream_read(int handle, char* buf, unsigned size);
void text_stream_close_handle(int handle);
