#pragma once
// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, start value 0xFFFFFFFF, result
// complemented): the checksum of the enciphering layer's header, the visualiser packets and the
// discovery packets; equal to zlib's crc32.

#include <cstdint>

constexpr std::uint32_t kCrc32Polynomial = 0xEDB88320;

// The CRC-32 of length bytes; 0 for a length of 0 or less.
std::uint32_t crc32_calc(const void* bytes, std::int32_t length);
