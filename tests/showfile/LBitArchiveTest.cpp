/*
 * Checks how values are packed into bits over a byte archive and unpacked again. WriteBitsOf runs
 * a writing lambda on a fresh LBitLArchive and hands back the bytes; the tests compare these with
 * literals or reopen them in a MemArchive and read the fields in the order they were written. A
 * part-filled byte reaches the archive when the bit object goes out of scope, so the inner blocks
 * decide where a bit record ends.
 */
#include "showfile/LBitArchive.h"

#include <gtest/gtest.h>

#include <functional>

#include "ShowfileTestUtil.h"
#include "showfile/LBitLArchive.h"

using namespace showtest;

namespace {

// The bit archive is local to the inner lambda, so its last byte is padded out before Written
// returns.
Bytes WriteBitsOf(const std::function<void(LBitArchive&)>& write)
{
  return Written([&](MemArchive& archive) {
    LBitLArchive bits(&archive);
    write(bits);
  });
}

} // namespace

TEST(LBitArchive, KnownBitPatterns)
{
  // Bits fill each byte from its top, with zeros as padding: 101 becomes 1010 0000, or 0xA0. A
  // variable-length integer is a 5-bit length followed by that many bits: 5 is 00011 then 101, and
  // -1 is 00001 then a single 1.
  struct Case {
    const char* name;
    std::function<void(LBitArchive&)> write;
    Bytes expected;
  } cases[] = {
    { "three bits", [](LBitArchive& b) { b.WriteBits(0b101, 3); }, { 0xA0 } },
    { "across a byte", [](LBitArchive& b) { b.WriteBits(0, 3); b.WriteBits(0x3FF, 10); }, { 0x1F, 0xF8 } },
    { "extra high bits dropped", [](LBitArchive& b) { b.WriteBits(0xFFFFFFF5, 4); }, { 0x50 } },
    { "32 bits", [](LBitArchive& b) { b.WriteBits(1, 1); b.WriteBits(0x89ABCDEF, 32); }, { 0xC4, 0xD5, 0xE6, 0xF7, 0x80 } },
    { "uvar 0", [](LBitArchive& b) { b.WriteUVarInt(0); }, { 0x00 } },
    { "uvar 5", [](LBitArchive& b) { b.WriteUVarInt(5); }, { 0b00011101 } },
    { "svar -1", [](LBitArchive& b) { b.WriteSVarInt(-1); }, { 0b00001100 } },
    { "svar 2", [](LBitArchive& b) { b.WriteSVarInt(2); }, { 0b00011010 } },
    { "nothing", [](LBitArchive&) {}, {} },
  };
  for (const Case& c : cases)
    EXPECT_EQ(WriteBitsOf(c.write), c.expected) << c.name;
}

TEST(LBitArchive, VarIntsRoundTripAtTheirLimits)
{
  // Five length bits allow at most 31 value bits, which puts the unsigned limit at 0x7FFFFFFF and
  // the signed range at -(1 << 30) to (1 << 30) - 1.
  const std::uint32_t unsignedValues[] = { 0, 1, 2, 255, 256, 0x7FFFFFFF };
  const std::int32_t signedValues[] = { 0, 1, -1, 2, -2, 63, -64, 64, (1 << 30) - 1, -(1 << 30) };
  Bytes bytes = WriteBitsOf([&](LBitArchive& b) {
    for (std::uint32_t v : unsignedValues)
      b.WriteUVarInt(v);
    for (std::int32_t v : signedValues)
      b.WriteSVarInt(v);
    b.WriteBits(0b110, 3);
  });
  MemArchive archive(ToString(bytes), -1);
  LBitLArchive bits(&archive);
  for (std::uint32_t v : unsignedValues)
    EXPECT_EQ(bits.ReadUVarInt(), v);
  for (std::int32_t v : signedValues)
    EXPECT_EQ(bits.ReadSVarInt(), v);
  // The top bit is the sign, so 110 gives -2. This comes out right only if the integers before it
  // consumed exactly their own bits.
  EXPECT_EQ(bits.ReadSignedBits(3), -2);
  EXPECT_FALSE(bits.HasError());
}

TEST(LBitArchive, OutOfRangeVarIntIsAnError)
{
  MemArchive archive;
  archive.OpenWrite(64);
  {
    LBitLArchive bits(&archive);
    bits.WriteUVarInt(0x80000000u);
    EXPECT_TRUE(bits.HasError());
  }
  EXPECT_TRUE(archive.IsError());
  LBitArchive base;
  base.WriteSVarInt(1 << 30);
  EXPECT_TRUE(base.HasError());
}

TEST(LBitArchive, VersionHeader)
{
  // The reader's newest version is compared with the record's oldest, not with its version:
  // version 3 with oldest 1 passes a reader that knows 1.
  struct Case {
    std::uint32_t version, oldest, newest, oldestSupported;
    const char* error;
  } cases[] = {
    { 0, 0, 0, 0, nullptr },
    { 3, 1, 1, 0, nullptr },
    { 1, 1, 0, 0, "Cannot handle incompatible (newer) format!" },
    { 0, 0, 5, 1, "Cannot handle incompatible (old) format!" },
  };
  for (const Case& c : cases) {
    Bytes bytes = WriteBitsOf([&](LBitArchive& b) { b.WriteVersion(c.version, c.oldest); });
    MemArchive archive(ToString(bytes), -1);
    LBitLArchive bits(&archive);
    // 99 occurs in no case, so the checks below show that both outputs are filled even when the
    // version is refused.
    std::uint32_t version = 99, oldest = 99;
    const bool ok = bits.ReadVersion(c.newest, c.oldestSupported, &version, &oldest);
    EXPECT_EQ(ok, c.error == nullptr);
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(oldest, c.oldest);
    if (c.error) {
      EXPECT_STREQ(archive.GetErrorText().CStr(), c.error);
    }
  }
}

TEST(LBitArchive, FlushDropsHalfReadByteAndStreamsEndOnBytes)
{
  // Two bit records back to back with an ordinary archive field between them.
  Bytes bytes = Written([](MemArchive& archive) {
    {
      LBitLArchive bits(&archive);
      bits.WriteBits(1, 1);
    }
    archive.WriteUInt8(0x5A);
    LBitLArchive bits(&archive);
    bits.Flush(); // nothing pending: writes nothing
    bits.WriteBits(0b11, 2);
  });
  EXPECT_EQ(bytes, (Bytes { 0x80, 0x5A, 0xC0 }));

  MemArchive archive(ToString(bytes), -1);
  {
    LBitLArchive bits(&archive);
    EXPECT_EQ(bits.ReadBits(1), 1u);
  }
  EXPECT_EQ(archive.ReadUInt8(), 0x5A);
  LBitLArchive bits(&archive);
  EXPECT_EQ(bits.ReadBits(1), 1u);
  bits.Flush();
  EXPECT_EQ(bits.ReadBits(8), 0u); // the rest of 0xC0 was dropped; past the end reads zeros
  EXPECT_TRUE(bits.HasError());
}

TEST(LBitArchive, WithoutByteArchive)
{
  // With no byte archive, writes go nowhere and reads give zeros, and neither counts as an error.
  LBitLArchive bits(nullptr);
  bits.WriteBits(0xFF, 8);
  EXPECT_EQ(bits.ReadBits(16), 0u);
  EXPECT_EQ(bits.ReadBits(0), 0u);
  EXPECT_FALSE(bits.HasError());
  bits.GetError().SetError("first");
  bits.GetError().SetError("second");
  EXPECT_STREQ(bits.GetError().GetErrorText().CStr(), "first");
}
