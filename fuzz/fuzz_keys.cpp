// Terminal input bytes through the key decoder, as the keyboard feeds it:
// decode, drop what was used, wait for more on a prefix, and once the input
// pauses take what is left as complete. The first byte picks the terminal's
// erase character.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "platform/posix/host/key_decode.h"

namespace {

// Decodes bytes[0..n) from a copy of exactly n bytes, so a read past the
// end is caught.
int decode(const uint8_t* bytes, unsigned n, bool complete, unsigned char erase, unsigned* used, KeyPress* out) {
    std::vector<unsigned char> copy(bytes, bytes + n);
    return key_decode(n ? copy.data() : nullptr, n, complete, erase, used, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned char erase = (data[0] & 1) ? 0x7F : 0x08;
    const uint8_t* bytes = data + 1;
    const unsigned n = static_cast<unsigned>(size - 1 > 4096 ? 4096 : size - 1);

    unsigned pos = 0;
    unsigned keys = 0;
    while (pos < n) {
        // The keyboard's buffer holds at most KEY_SEQUENCE_MAX bytes at once.
        const unsigned have = n - pos < KEY_SEQUENCE_MAX ? n - pos : KEY_SEQUENCE_MAX;
        unsigned used = 12345;
        KeyPress key{};
        int r = decode(bytes + pos, have, false, erase, &used, &key);
        if (r == KEY_DECODE_MORE) {
            FUZZ_CHECK(used == 0);
            FUZZ_CHECK(have < KEY_SEQUENCE_MAX);  // a prefix this long is dropped, not waited on
            if (have < n - pos) {
                FUZZ_CHECK(!"waits for more while more is there");
            }
            // The input pauses: the rest is taken as it stands.
            r = decode(bytes + pos, have, true, erase, &used, &key);
            FUZZ_CHECK(r != KEY_DECODE_MORE);
        }
        FUZZ_CHECK(r == KEY_DECODE_NONE || r == KEY_DECODE_KEY);
        FUZZ_CHECK(used >= 1 && used <= have);
        if (r == KEY_DECODE_KEY) {
            uint16_t standard = 0xDEAD, enhanced = 0xBEEF;
            const bool any = key_words(key, &standard, &enhanced);
            if (!any) FUZZ_CHECK(standard == 0 && enhanced == 0);
            ++keys;
        }
        pos += used;
    }
    FUZZ_CHECK(keys <= n);
    unsigned used = 1;
    KeyPress key{};
    FUZZ_CHECK(decode(bytes, 0, true, erase, &used, &key) == KEY_DECODE_MORE);
    return 0;
}
