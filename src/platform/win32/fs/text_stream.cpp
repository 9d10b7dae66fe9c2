#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_text.h"
#include "platform/win32/fs/file_table.h"

namespace {

enum { CTRL_Z = 0x1A };

}  // namespace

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

int dos_text_getc(DosTextFile* f) {
    for (;;) {
        if (f->pos >= f->len) {
            const HANDLE h = win32_file_handle(f->handle);
            if (f->eof || h == INVALID_HANDLE_VALUE) return -1;
            DWORD got = 0;
            // A read error ends the file like its end does.
            if (!ReadFile(h, f->buf, sizeof f->buf, &got, nullptr) || got == 0) {
                f->eof = 1;
                return -1;
            }
            f->pos = 0;
            f->len = got;
        }
        const unsigned char c = static_cast<unsigned char>(f->buf[f->pos++]);
        if (c == '\r') continue;
        if (c == CTRL_Z) {
            f->eof = 1;
            f->pos = f->len;
            return -1;
        }
        return c;
    }
}

void dos_text_close(DosTextFile* f) {
    if (f->handle >= 0) win32_close_file(f->handle);
    f->handle = -1;
    f->eof = 1;
    f->pos = 0;
    f->len = 0;
}
