#pragma once
// LBitArchive: the base of the bit streams in which the Huffman tables and the compressed images
// are stored. Fields of 1 to 32 bits are packed most significant bit first; on top of the two
// virtual field operations sit the variable-length integers and the version header.
//
// A bit archive belongs to one thread at a time: it is built on the stack around one read or
// write of the show file, under the show file's lock. Errors are recorded in the error holder
// (the first one stays); nothing throws.

#include <cstdint>

#include "system/modules/CError.h"

class LBitArchive {
public:
  // Width of the length field of a variable-length integer.
  static constexpr int kVarIntLengthBits = 5;

  LBitArchive() = default;
  LBitArchive(const LBitArchive&) = delete;
  LBitArchive& operator=(const LBitArchive&) = delete;
  virtual ~LBitArchive() = default;

  virtual CError& GetError() { return m_error; }
  virtual const CError& GetError() const { return m_error; }
  // The base stores nothing and reads zeros.
  virtual void WriteBits(std::uint32_t value, int n);
  virtual std::uint32_t ReadBits(int n);

  // An error or file-system error is held.
  bool HasError() const { return GetError().IsError(); }

  // Direct reading for table decoders (LBitWindow), which look at many bits ahead and take only
  // those a code used. HeldBits gives the bits of the current byte not yet read (right-aligned in
  // byte, the others 0) and their number; SetHeldBits replaces them. BufferedBytes shows the
  // bytes that follow as far as the source holds them ready, so that looking at them reads
  // nothing (and so can neither reach the end of the data nor record an error); TakeBytes
  // counts the first count of them read. A stream without such a view shows none, and the
  // decoders then read it bit by bit.
  virtual int HeldBits(std::uint8_t& byte) const
  {
    byte = 0;
    return 0;
  }
  virtual void SetHeldBits(std::uint8_t, int) {}
  virtual int BufferedBytes(const std::uint8_t*& bytes)
  {
    bytes = nullptr;
    return 0;
  }
  virtual void TakeBytes(int) {}
  // Makes at least count bytes show in BufferedBytes where the data surely holds them (a view
  // shown before is then stale); false, reading nothing, where it cannot tell or they are not
  // there: the decoder then reads bit by bit up to the end.
  virtual bool ShowBytes(int) { return false; }

  // ReadBits(n) sign-extended from bit n - 1.
  std::int32_t ReadSignedBits(int n);

  // A 5-bit length L and the value in L bits; 0 is L = 0 alone. Unsigned values up to
  // 2^31 - 1, signed ones within -2^30..2^30 - 1; a value outside that cannot be stored and
  // records an error (the stream then holds L = 0).
  void WriteUVarInt(std::uint32_t value);
  void WriteSVarInt(std::int32_t value);
  std::uint32_t ReadUVarInt();
  std::int32_t ReadSVarInt();

  // Two unsigned variable-length integers: the format version and the oldest version able to
  // read it.
  void WriteVersion(std::uint32_t version, std::uint32_t oldest);
  // False with "Cannot handle incompatible (newer) format!" when the stored oldest version is
  // above newestSupported, with "Cannot handle incompatible (old) format!" when the stored version
  // is below oldestSupported, and whenever an error is held.
  bool ReadVersion(std::uint32_t newestSupported, std::uint32_t oldestSupported, std::uint32_t* version,
                   std::uint32_t* oldest);
  bool ReadVersion(std::uint32_t newestSupported, std::uint32_t oldestSupported, std::uint32_t* version)
  {
    return ReadVersion(newestSupported, oldestSupported, version, nullptr);
  }

private:
  CError m_error;
};
