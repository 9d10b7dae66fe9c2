// The CRC-32 of the FD system file, on its own so that tools can link it.
// The file is 14 KiB and checked twice at every start, so eight bytes are
// taken a step (slicing by eight): table k holds the CRC of a byte followed
// by k zero bytes.
#include "fdsys/crc32.h"

#include <cstdint>

namespace {

struct CrcTables {
    uint32_t entry[8][256];
};

constexpr CrcTables make_tables() {
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        t.entry[0][i] = r;
    }
    for (int k = 1; k < 8; ++k)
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
    for (; n >= 8; n -= 8, p += 8) {
        const uint32_t a = le32(p) ^ crc;
        const uint32_t b = le32(p + 4);
        crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^ t[3][b & 0xFF] ^
              t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
    }
    for (; n > 0; --n, ++p) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
    return crc;
}
