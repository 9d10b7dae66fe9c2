#include <gtest/gtest.h>

#include <cstring>

#include "fdsys/crc32.h"
#include "fdsys/fd_setup.h"

namespace {

TEST(FdCrc32Test, RegisterWithoutInversion) {
    // The standard CRC-32 check value 0xCBF43926 (zlib's crc32 of "123456789"), not inverted.
    const char* check = "123456789";
    EXPECT_EQ(0x340BC6D9u, fd_crc32(0xFFFFFFFFu, 9, check));
    const char* fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(~0x414FA339u, fd_crc32(0xFFFFFFFFu, static_cast<uint16_t>(strlen(fox)), fox));
    // One byte 01h from a zero register is the table's entry 1.
    const uint8_t one = 1;
    EXPECT_EQ(0x77073096u, fd_crc32(0, 1, &one));
    EXPECT_EQ(0x12345678u, fd_crc32(0x12345678u, 0, check));
}

TEST(FdCrc32Test, RunsContinueTheRegister) {
    uint8_t bytes[300];
    for (unsigned i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    const uint32_t whole = fd_crc32(0xFFFFFFFFu, sizeof bytes, bytes);
    EXPECT_EQ(whole, fd_crc32(fd_crc32(0xFFFFFFFFu, 100, bytes), 200, bytes + 100));
    bytes[299] ^= 0x80;
    EXPECT_NE(whole, fd_crc32(0xFFFFFFFFu, sizeof bytes, bytes));
}

// The register bit by bit, as the polynomial defines it.
uint32_t bitwise(uint32_t crc, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// Every length around the eight-byte steps, at every alignment, from
// several registers, and a run as long as the FD system file.
TEST(FdCrc32Test, AgreesWithTheBitwiseRegister) {
    static uint8_t bytes[14699 + 8];
    uint32_t x = 0x9E3779B9u;
    for (uint8_t& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    const uint32_t starts[] = {0xFFFFFFFFu, 0, 0x12345678u};
    for (const uint32_t start : starts)
        for (size_t offset = 0; offset < 8; ++offset)
            for (size_t n = 0; n <= 41; ++n)
                ASSERT_EQ(bitwise(start, bytes + offset, n), fd_crc32(start, static_cast<uint16_t>(n), bytes + offset))
                    << "start " << start << ", offset " << offset << ", length " << n;
    EXPECT_EQ(bitwise(0xFFFFFFFFu, bytes + 3, 14699), fd_crc32(0xFFFFFFFFu, 14699, bytes + 3));
}

}  // namespace
