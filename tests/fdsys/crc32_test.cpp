#include <gtest/gtest.h>

#include <cstring>

#include "fdsys/fd_setup.h"

namespace {

TEST(FdCrc32Test, RegisterWithoutInversion) {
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

}  // namespace
