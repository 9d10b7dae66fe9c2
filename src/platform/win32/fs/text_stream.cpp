#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/common/text_stream.h"
#include "platform/dos_text.h"
#include "platform/win32/fs/file_table.h"

// A text stream reads by a handle of the DOS table, opened with
// compatibility sharing, as a DOS C library opens a file for reading.
DosTextFile* dos_text_open(const char* path, DosTextFile* f) {
    f->handle = -1;
    f->eof = 1;
    f->pos = 0;
    f->len = 0;
    int code = 0;
    const int handle = win32_open_file(path, DOS_ACCESS_READ | DOS_SHARE_COMPAT, &code);
    if (handle < 0) {
        dos_error_number = code;
        return nullptr;
    }
    f->handle = handle;
    f->eof = 0;
    return f;
}

unsigned text_stream_read(int handle, char* buf, unsigned size) {
    const HANDLE h = win32_file_handle(handle);
    DWORD got = 0;
    if (h == INVALID_HANDLE_VALUE || !ReadFile(h, buf, size, &got, nullptr)) return 0;
    return got;
}

void text_stream_close_handle(int handle) { win32_close_file(handle); }
