#include "platform/host_text.h"

#include "platform/common/dos_error.h"
#include "platform/common/dos_text.h"

namespace {

enum { CTRL_Z = 0x1A };

}  // namespace

DosTextFile* dos_text_open(const char* path, DosTextFile* f) {
    f->handle = -1;
    f->eof = 1;
    f->error = 0;
    f->pos = 0;
    f->len = 0;
    int code = 0;
    const int handle = text_stream_open(path, &code);
    if (handle < 0) {
        dos_error_number = code;
        return nullptr;
    }
    f->handle = handle;
    f->eof = 0;
    return f;
}

// The file's first bytes are read ahead; they stay in the buffer if they
// are no mark.
int dos_text_skip_byte_order_mark(DosTextFile* f) {
    if (f->handle < 0 || f->pos != 0 || f->len != 0) return 0;
    const int n = text_stream_read(f->handle, f->buf, sizeof f->buf);
    if (n <= 0) {
        f->eof = 1;
        if (n < 0) f->error = dos_error_number;
        return 0;
    }
    f->len = static_cast<unsigned>(n);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(f->buf);
    if (n < 3 || b[0] != 0xEF || b[1] != 0xBB || b[2] != 0xBF) return 0;
    f->pos = 3;
    return 1;
}

int dos_text_getc(DosTextFile* f) {
    for (;;) {
        if (f->pos >= f->len) {
            if (f->eof || f->handle < 0) return -1;
            // A read error ends the file like its end does, and is kept
            // for the reader to tell from the end.
            const int n = text_stream_read(f->handle, f->buf, sizeof f->buf);
            if (n <= 0) {
                f->eof = 1;
                if (n < 0) f->error = dos_error_number;
                return -1;
            }
            f->pos = 0;
            f->len = static_cast<unsigned>(n);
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
    if (f->handle >= 0) text_stream_close_handle(f->handle);
    f->handle = -1;
    f->eof = 1;
    f->pos = 0;
    f->len = 0;
}
