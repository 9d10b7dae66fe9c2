// The stub's text stream: no file opens.
#include "platform/common/dos_error.h"
#include "platform/host_text.h"

int text_stream_open(const char*, int* code) {
    *code = DOSERR_INVALID_FUNCTION;
    return -1;
}
int text_stream_read(int, char*, unsigned) { return 0; }
void text_stream_close_handle(int) {}
