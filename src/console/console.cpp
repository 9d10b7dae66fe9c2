#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/common/dos_case.h"
#include "platform/dos_console.h"
#include "platform/dos_env.h"

namespace {

using Writer = void (*)(const char* bytes, unsigned n);

uint8_t bios_page = 0;

void write_dos(const char* bytes, unsigned n) { dos_char_output(bytes, n); }
void write_bios(const char* bytes, unsigned n) { bios_teletype_output(bytes, n, bios_page); }
void write_int29(const char* bytes, unsigned n) { dos_fast_console_output(bytes, n); }

Writer writer = write_dos;

char format_buffer[256];

// The VIDEO names, in the order they are listed.
const struct {
    const char* name;
    ConsoleChannel channel;
} channel_names[] = {{"ANSI", CON_ANSI}, {"BIOS", CON_BIOS}, {"DOS", CON_DOS}, {"INT29", CON_INT29}};

}  // namespace

void con_reset() {
    writer = write_dos;
    bios_page = 0;
}

bool con_channel_named(const char* name, ConsoleChannel* channel) {
    for (const auto& n : channel_names)
        if (dos_stricmp(name, n.name) == 0) {
            *channel = n.channel;
            return true;
        }
    return false;
}

const char* con_channel_name(ConsoleChannel channel) {
    for (const auto& n : channel_names)
        if (n.channel == channel) return n.name;
    return "?";
}

const char* con_channel_list(char* out, unsigned size) {
    if (size == 0) return out;
    out[0] = '\0';
    for (const auto& n : channel_names) {
        const size_t used = strlen(out);
        snprintf(out + used, size - used, "%s%s", used ? ", " : "", n.name);
    }
    return out;
}

void con_init(ConsoleChannel default_channel) {
    ConsoleChannel channel = default_channel;
    if (const char* video = dos_getenv("VIDEO")) con_channel_named(video, &channel);
    switch (channel) {
    case CON_BIOS:
        writer = write_bios;
        bios_page = bios_video_page();
        break;
    case CON_INT29: writer = write_int29; break;
    case CON_DOS:
    case CON_ANSI: writer = write_dos; break;
    }
}

void con_puts(const char* text) {
    // The bytes go out in order; a run is handed over whole, so a line is
    // one write and nothing else can come between its bytes.
    char out[512];
    unsigned n = 0;
    for (const char* p = text; *p; ++p) {
        if (n + 2 > sizeof out) {
            writer(out, n);
            n = 0;
        }
        if (*p == '\n') out[n++] = '\r';
        out[n++] = *p;
    }
    if (n) writer(out, n);
}

namespace {

// The length of the valid UTF-8 sequence at `p` (2 to 4), or 0: overlong
// forms, surrogates and code points beyond U+10FFFF are not valid.
unsigned utf8_length(const unsigned char* p) {
    const unsigned char c = p[0];
    unsigned n;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (p[1] < low || p[1] > high) return 0;
    for (unsigned i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return n;
}

}  // namespace

const char* con_plain(const char* text, char* out, unsigned size) {
    if (size == 0) return out;
    const bool c1 = dos_console_c1_controls();
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    unsigned n = 0;
    while (*in && n + 1 < size) {
        const unsigned char c = *in;
        if (c < 0x20 || c == 0x7F) {
            out[n++] = '?';
            ++in;
            continue;
        }
        if (c < 0x80 || !c1) {
            out[n++] = static_cast<char>(c);
            ++in;
            continue;
        }
        // A character of UTF-8 is copied whole or not at all; U+0080-U+009F
        // are controls, as are the bytes 0x80-0x9F outside a character.
        const unsigned length = utf8_length(in);
        if (length == 2 && c == 0xC2 && in[1] <= 0x9F) {
            out[n++] = '?';
        } else if (length > 0) {
            if (n + length >= size) break;
            std::memcpy(out + n, in, length);
            n += length;
        } else {
            out[n++] = c <= 0x9F ? '?' : static_cast<char>(c);
        }
        in += length > 0 ? length : 1;
    }
    out[n] = '\0';
    return out;
}

int con_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A text longer than the buffer is cut at 255 characters; the count
    // returned is what was written, so column arithmetic stays true.
    int count = vsnprintf(format_buffer, sizeof format_buffer, format, args);
    va_end(args);
    if (count < 0) {
        format_buffer[0] = '\0';
        count = 0;
    } else if (count >= static_cast<int>(sizeof format_buffer)) {
        count = sizeof format_buffer - 1;
    }
    con_puts(format_buffer);
    return count;
}
