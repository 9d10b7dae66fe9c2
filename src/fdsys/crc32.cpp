// The CRC-32 of the FD system file, on its own so that tools can link it.
#include <cstdint>

#include "fdsys/fd_setup.h"

namespace {

struct CrcTable {
    uint32_t entry[256];
};

constexpr CrcTable make_table() {
    CrcTable t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        t.entry[i] = r;
    }
    return t;
}

constexpr CrcTable table = make_table();
static_assert(table.entry[1] == 0x77073096u, "reflected polynomial 0xEDB88320");

}  // namespace

// No inversion before or after: callers start from 0xFFFFFFFF and compare
// the register as FD stores it.
uint32_t fd_crc32(uint32_t crc, uint16_t length, const void* bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (uint16_t i = 0; i < length; ++i) crc = (crc >> 8) ^ table.entry[(crc ^ p[i]) & 0xFF];
    return crc;
}
