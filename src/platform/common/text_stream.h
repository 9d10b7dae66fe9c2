// What each platform gives the text stream: the raw reads and the close of
// the handle it opened. The text rules (CR dropped, Ctrl-Z ends the file)
// are the common part's.
#pragma once

// Bytes read into `buf`, 0 at the end of the file or on a read error.
unsigned text_stream_read(int handle, char* buf, unsigned size);
void text_stream_close_handle(int handle);
