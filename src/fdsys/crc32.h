// The CRC-32 that guards the FD system file's body and the whole file.
#pragma once
#include <cstdint>

// The CRC of `length` bytes, continued from `crc` (0xFFFFFFFF to start).
uint32_t fd_crc32(uint32_t crc, uint16_t length, const void* bytes);
