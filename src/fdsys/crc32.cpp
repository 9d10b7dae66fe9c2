// The CRC-32 of the FD system file, on its own so that tools can link it.
// The file is 14 KiB and checked twice at every start, so sixteen bytes are
// taken a step (slicing by sixteen): table k holds the CRC of a byte
// followed by k zero bytes. It is the standard CRC-32 (zlib's crc32 with
// the register not inverted, see crc32_test.cpp), kept here rather than
// linked from zlib: the shared library's loading at every start costs more
// than the 3 microseconds a start its faster loop saves, and a static copy
// is what Debian's packages refuse (an embedded library); its 16 KiB of
// tables are in the program file, read-only and shared.
#include "fdsys/crc32.h"

#include <cstdint>

namespace {

struct CrcTables {
    uint32_t entry[16][256];
};

constexpr CrcTables make_tables() {
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        t.entry[0][i] = r;
    }
    for (int k = 1; k < 16; ++k)
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t prev = t.entry[k - 1][i];
            t.entry[k][i] = (prev >> 8) ^ t.entry[0][prev & 0xFF];
        }
    return t;
}

constexpr CrcTables tables = make_tables();
static_assert(tables.entry[0][1] == 0x77073096u, "reflected polynomial 0xEDB88320");

// Little-endian, whatever the host's order.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// No inversion before or after: callers start from 0xFFFFFFFF and compare
// the register as FD stores it.
uint32_t fd_crc32(uint32_t crc, uint16_t length, const void* bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    const auto& t = tables.entry;
    unsigned n = length;
    for (; n >= 16; n -= 16, p += 16) {
        const uint32_t a = le32(p) ^ crc;
        const uint32_t b = le32(p + 4);
        const uint32_t c = le32(p + 8);
        const uint32_t d = le32(p + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][b & 0xFF] ^
              t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^
              t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^ t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^
              t[0][d >> 24];
    }
    for (; n > 0; --n, ++p) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
    return crc;
}
