// Terminal input bytes to PC keys: a pure decoder, so that it can be tested
// and fuzzed without a terminal.
#pragma once
#include <cstdint>

#include "platform/common/key_words.h"

enum KeyDecodeResult : int {
    KEY_DECODE_MORE = -1,  // the bytes begin a longer sequence: wait for more (*used is 0)
    KEY_DECODE_NONE = 0,   // the first *used bytes name no PC key: drop them
    KEY_DECODE_KEY = 1,    // the first *used bytes are the key *out
};

// The longest sequence waited for; a caller's byte buffer holds at least this.
// A prefix this long is dropped as unknown. Room for a terminal's longer
// answers (colour reports, DCS strings) as one unit.
constexpr unsigned KEY_SEQUENCE_MAX = 256;

// Decodes the key at the start of bytes[0..n). `complete` says that no
// further byte follows for now (the ESC timeout has passed): a prefix is then
// taken as what it is on its own (a lone ESC is the Esc key) or dropped, and
// KEY_DECODE_MORE is returned only for n == 0. `erase` is the terminal's
// erase character; of DEL and BS it is Backspace, the other Ctrl-Backspace.
// Never reads past bytes[n-1].
int key_decode(const unsigned char* bytes, unsigned n, bool complete, unsigned char erase, unsigned* used,
               KeyPress* out);
