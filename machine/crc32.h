// CRC-32 (the polynomial of zip, PNG and Ethernet, reflected, 0xEDB88320) over bytes, for the checksums of
// the state files and of the ROM images and program files they name.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC of `count` bytes, going on from `crc` (the CRC of the bytes before them; 0 to start).
uint32_t Crc32(const uint8_t* bytes, std::size_t count, uint32_t crc = 0);
