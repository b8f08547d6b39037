#pragma once
// LBitWindow: a look at the next bits of a bit archive for table decoders. It shows up to 64
// bits at once from the bits held of the current byte and the bytes the archive's source holds
// ready (LBitArchive::BufferedBytes), without reading them; Skip takes bits, and Commit hands
// what was taken back to the bit archive as if it had been read bit by bit: whole bytes taken
// from the source, the rest of a partly used byte held. So a decoder that reads through the
// window leaves the stream exactly where a bit-by-bit reader would, and where the window has no
// bits left (the end of the source's buffer, the end of the data) it commits and reads bit by
// bit, reaching the end of the data and its error as that reader does.
//
// While the window is active nothing else may read from the bit archive. Lives on the stack of
// one decode; no lock.

#include <cstdint>

#include "showfile/LBitArchive.h"

class LBitWindow {
public:
  // The largest count that Peek and Skip take.
  static constexpr int kMaxPeekBits = 32;

  explicit LBitWindow(LBitArchive& bits) : m_bits(bits) { Reload(); }
  ~LBitWindow() { Commit(); }
  LBitWindow(const LBitWindow&) = delete;
  LBitWindow& operator=(const LBitWindow&) = delete;

  LBitArchive& Bits() { return m_bits; }
  // The bit archive held an error when the window was (re)loaded: decoders then leave the
  // reading to the bit archive, which reports it.
  bool Failed() const { return m_failed; }
  // Bits the window shows.
  int Count() const { return int(m_count); }

  // Tops the window up to at least 57 bits while the source's buffer has bytes.
  void Refill()
  {
    if (m_count > 56)
      return;
    if (m_end - m_next >= 8) {
      // Eight bytes at once; the bits past the counted ones belong to the byte at m_next and
      // are loaded again, equal, by the next refill.
      std::uint64_t v = 0;
      for (int i = 0; i < 8; ++i)
        v = v << 8 | m_next[i];
      m_acc |= v >> int(m_count);
      m_next += (63 - m_count) >> 3;
      m_count |= 56;
      return;
    }
    while (m_count <= 56 && m_next < m_end) {
      m_acc |= std::uint64_t(*m_next++) << int(56 - m_count);
      m_count += 8;
    }
  }
  // The next n bits (1 ≤ n ≤ kMaxPeekBits, n ≤ Count()), first bit highest.
  std::uint32_t Peek(int n) const { return std::uint32_t(m_acc >> (64 - n)); }
  // Takes n bits (0 ≤ n ≤ Count(), n < 64).
  void Skip(int n)
  {
    m_acc <<= n;
    m_count -= n;
  }

  // Makes the window show at least n bits (n ≤ 57) where the bit archive can refill its view of
  // the source without reading past the data; false when it still shows fewer.
  bool Replenish(int n);

  // Hands the bits taken back to the bit archive; the window is empty until Reload.
  void Commit();
  // Looks again at what the bit archive holds and shows; commits first when still active.
  void Reload();

private:
  LBitArchive& m_bits;
  bool m_active { false };
  bool m_failed { false };
  std::uint64_t m_acc { 0 }; // the shown bits from the top, then bits of the byte at m_next
  // 64 bits wide: a type no image word can alias, so that a decoder's stores into the image's
  // words do not make the compiler read it again.
  std::int64_t m_count { 0 };
  std::uint8_t m_heldByte { 0 }; // the held bits at load, right-aligned
  int m_held { 0 };
  const std::uint8_t* m_start { nullptr }; // the source's buffered bytes at load
  const std::uint8_t* m_next { nullptr };
  const std::uint8_t* m_end { nullptr };
};
