#include "system/modules/Crc32.h"

#include <array>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NZQ_CRC32_CLMUL 1
#endif

namespace {

// Tables for slicing by 16: table[0] is the classic byte table; table[k][b] is the CRC of byte b
// followed by k zero bytes, so 16 bytes fold in with 16 independent look-ups.
constexpr int kSlices = 16;
using CrcTables = std::array<std::array<std::uint32_t, 256>, kSlices>;

constexpr CrcTables MakeTables()
{
  CrcTables t {};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t c = b;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? (c >> 1) ^ kCrc32Polynomial : c >> 1;
    t[0][b] = c;
  }
  for (std::uint32_t b = 0; b < 256; ++b)
    for (int s = 1; s < kSlices; ++s)
      t[s][b] = (t[s - 1][b] >> 8) ^ t[0][t[s - 1][b] & 0xFF];
  return t;
}

constexpr CrcTables kTables = MakeTables();

std::uint32_t Load32(const unsigned char* p)
{
  // The words are read in little-endian order, which is how the reflected CRC consumes bytes.
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint32_t Slice16(std::uint32_t crc, const unsigned char* p, std::size_t n)
{
  const auto& t = kTables;
  while (n >= 16) {
    const std::uint32_t a = Load32(p) ^ crc;
    const std::uint32_t b = Load32(p + 4);
    const std::uint32_t c = Load32(p + 8);
    const std::uint32_t d = Load32(p + 12);
    crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
          t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
          t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
          t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    p += 16;
    n -= 16;
  }
  while (n--)
    crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  return crc;
}

#ifdef NZQ_CRC32_CLMUL
// Folding with carry-less multiplication: four 128-bit lanes are multiplied forward by x^512 (mod
// P) and the next 64 bytes added, then folded into one lane, reduced to 64 bits and Barrett-
// reduced to the 32-bit remainder. The constants are powers of x modulo the bit-reflected
// polynomial, shifted for the reflected bit order:
//   kFold4 = {x^(4*128+32), x^(4*128-32)} folds one lane over 512 bits,
//   kFold1 = {x^(128+32), x^(128-32)} folds over 128 bits,
//   kFold64 = x^64 folds the last 64 bits, kBarrett = {P', u = floor(x^64 / P)}.
constexpr std::uint64_t kFold4Low = 0x154442bd4;
constexpr std::uint64_t kFold4High = 0x1c6e41596;
constexpr std::uint64_t kFold1Low = 0x1751997d0;
constexpr std::uint64_t kFold1High = 0x0ccaa009e;
constexpr std::uint64_t kFold64 = 0x163cd6124;
constexpr std::uint64_t kBarrettPoly = 0x1DB710641;
constexpr std::uint64_t kBarrettMu = 0x1F7011641;
// The folding needs at least this many bytes (the four lanes).
constexpr std::size_t kClmulMinBytes = 64;

#define NZQ_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

NZQ_CLMUL_TARGET inline __m128i LoadBlock(const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

// x times the two halves of k, folded onto the next block.
NZQ_CLMUL_TARGET inline __m128i FoldBlock(__m128i x, __m128i k, __m128i next)
{
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

NZQ_CLMUL_TARGET std::uint32_t FoldClmul(std::uint32_t crc, const unsigned char* p, std::size_t n)
{
  // n is at least 64 and a multiple of 16.
  __m128i x0 = _mm_xor_si128(LoadBlock(p), _mm_cvtsi32_si128(int(crc)));
  __m128i x1 = LoadBlock(p + 16);
  __m128i x2 = LoadBlock(p + 32);
  __m128i x3 = LoadBlock(p + 48);
  p += 64;
  n -= 64;

  const __m128i k4 = _mm_set_epi64x(std::int64_t(kFold4High), std::int64_t(kFold4Low));
  while (n >= 64) {
    x0 = FoldBlock(x0, k4, LoadBlock(p));
    x1 = FoldBlock(x1, k4, LoadBlock(p + 16));
    x2 = FoldBlock(x2, k4, LoadBlock(p + 32));
    x3 = FoldBlock(x3, k4, LoadBlock(p + 48));
    p += 64;
    n -= 64;
  }

  const __m128i k1 = _mm_set_epi64x(std::int64_t(kFold1High), std::int64_t(kFold1Low));
  __m128i x = FoldBlock(x0, k1, x1);
  x = FoldBlock(x, k1, x2);
  x = FoldBlock(x, k1, x3);
  while (n >= 16) {
    x = FoldBlock(x, k1, LoadBlock(p));
    p += 16;
    n -= 16;
  }

  // 128 -> 64 bits: the low half times x^(128-32) folded onto the high half.
  x = _mm_xor_si128(_mm_clmulepi64_si128(k1, x, 0x01), _mm_srli_si128(x, 8));
  // 64 -> 32 bits above a 32-bit remainder.
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  const __m128i k64 = _mm_set_epi64x(0, std::int64_t(kFold64));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k64, 0x00), _mm_srli_si128(x, 4));
  // Barrett reduction to the 32-bit remainder.
  const __m128i barrett = _mm_set_epi64x(std::int64_t(kBarrettMu), std::int64_t(kBarrettPoly));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
  x = _mm_xor_si128(x, t);
  return std::uint32_t(_mm_extract_epi32(x, 1));
}

bool HasClmul()
{
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}
#endif

} // namespace

std::uint32_t crc32_calc(const void* bytes, std::int32_t length)
{
  if (length <= 0 || !bytes)
    return 0;
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::size_t n = std::size_t(length);
  std::uint32_t crc = 0xFFFFFFFFu;
#ifdef NZQ_CRC32_CLMUL
  if (n >= kClmulMinBytes && HasClmul()) {
    const std::size_t folded = n & ~std::size_t(15);
    crc = FoldClmul(crc, p, folded);
    p += folded;
    n -= folded;
  }
#endif
  return ~Slice16(crc, p, n);
}
