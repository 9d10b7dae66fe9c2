#include "platform/common/dos_error.h"
#include "platform/dos_file.h"
#include "platform/host_text.h"
#include "platform/win32/fs/file_table.h"
#include "platform/win32/fs/win32_error.h"

// A text stream reads by a handle of the DOS table, opened with
// compatibility sharing, as a DOS C library opens a file for reading.
int text_stream_open(const char* path, int* code) {
    return win32_open_file(path, DOS_ACCESS_READ | DOS_SHARE_COMPAT, code);
}

int text_stream_read(int handle, char* buf, unsigned size) {
    const HANDLE h = win32_file_handle(handle);
    DWORD got = 0;
    if (h == INVALID_HANDLE_VALUE) return dos_error_fail(DOSERR_INVALID_HANDLE);
    if (!ReadFile(h, buf, size, &got, nullptr)) return win32_fail(GetLastError());
    return static_cast<int>(got);
}

void text_stream_close_handle(int handle) { win32_close_file(handle); }
