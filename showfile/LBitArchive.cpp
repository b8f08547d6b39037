/*
 * Builds variable-length integers and the version header on the two virtual field operations,
 * WriteBits and ReadBits. An integer goes out as its length and then that many value bits, so a
 * reader must ask for the same kinds of value in the order they were written. Errors gather in the
 * holder that GetError returns, which ReadVersion also consults.
 */
#include "showfile/LBitArchive.h"

#include <bit>

namespace {
// The 5-bit length field counts up to 31, so neither kind of integer may need more than 31 bits,
// sign bit included.
constexpr std::uint32_t kMaxUVarInt = 0x7FFFFFFF;
constexpr std::int32_t kMinSVarInt = -(1 << 30);
constexpr std::int32_t kMaxSVarInt = (1 << 30) - 1;
} // namespace

void LBitArchive::WriteBits(std::uint32_t, int) {}

std::uint32_t LBitArchive::ReadBits(int) { return 0; }

std::int32_t LBitArchive::ReadSignedBits(int n)
{
  std::uint32_t value = ReadBits(n);
  // A 32-bit field already fills the result, and n <= 0 would make the shift below undefined.
  if (n <= 0 || n >= 32)
    return std::int32_t(value);
  // For n = 3 the raw value 5 (binary 101) becomes 1 after the flip, then 1 - 4 = -3.
  const std::uint32_t sign = std::uint32_t(1) << (n - 1);
  return std::int32_t((value ^ sign) - sign);
}

void LBitArchive::WriteUVarInt(std::uint32_t value)
{
  if (value > kMaxUVarInt) {
    GetError().SetError("Bit archive: value out of range!");
    value = 0;
  }
  const int length = std::bit_width(value);
  WriteBits(std::uint32_t(length), kVarIntLengthBits);
  if (length > 0)
    WriteBits(value, length);
}

void LBitArchive::WriteSVarInt(std::int32_t value)
{
  if (value < kMinSVarInt || value > kMaxSVarInt) {
    GetError().SetError("Bit archive: value out of range!");
    value = 0;
  }
  int length = 0;
  if (value != 0) {
    // The bits of the magnitude (of ~value for negative values) plus the sign bit.
    const std::uint32_t magnitude = value < 0 ? ~std::uint32_t(value) : std::uint32_t(value);
    // For -3 the magnitude is 2, which gives length 3 and the bits 101; -1 has magnitude 0 and
    // takes the sign bit alone.
    length = std::bit_width(magnitude) + 1;
  }
  WriteBits(std::uint32_t(length), kVarIntLengthBits);
  if (length > 0)
    WriteBits(std::uint32_t(value), length);
}

std::uint32_t LBitArchive::ReadUVarInt()
{
  const int length = int(ReadBits(kVarIntLengthBits));
  return length > 0 ? ReadBits(length) : 0;
}

std::int32_t LBitArchive::ReadSVarInt()
{
  const int length = int(ReadBits(kVarIntLengthBits));
  return length > 0 ? ReadSignedBits(length) : 0;
}

void LBitArchive::WriteVersion(std::uint32_t version, std::uint32_t oldest)
{
  WriteUVarInt(version);
  WriteUVarInt(oldest);
}

bool LBitArchive::ReadVersion(std::uint32_t newestSupported, std::uint32_t oldestSupported, std::uint32_t* version,
                              std::uint32_t* oldest)
{
  const std::uint32_t storedVersion = ReadUVarInt();
  const std::uint32_t storedOldest = ReadUVarInt();
  // Both numbers are handed out before the checks, so the caller has them even when the format is
  // refused.
  if (version)
    *version = storedVersion;
  if (oldest)
    *oldest = storedOldest;
  if (storedOldest > newestSupported) {
    GetError().SetError("Cannot handle incompatible (newer) format!");
    return false;
  }
  if (storedVersion < oldestSupported) {
    GetError().SetError("Cannot handle incompatible (old) format!");
    return false;
  }
  return !HasError();
}
