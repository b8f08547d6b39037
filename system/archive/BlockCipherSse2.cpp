// The SSE2 path of the block cipher: eight blocks at once in 128-bit registers. Every x86-64
// processor has SSE2; elsewhere this file is empty.
#include "system/archive/BlockCipherKernels.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <emmintrin.h>

#include "system/archive/BlockCipherLanes.h"

namespace {

// Operations that BlockCipherLanes is instantiated with. Add, Sub, the multiplies and the compares
// treat a register as eight separate 16-bit lanes, and sums wrap modulo 65536 within their lane.
struct Sse2 {
  using R = __m128i;
  static constexpr int kBlocks = 8;
  // The unaligned load and store let the block pointer have any alignment.
  static R Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(std::uint8_t* p, R v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  // The cast keeps the bit pattern: 0xFFFF becomes -1 and still fills each lane with 0xFFFF.
  static R Set1(std::uint16_t v) { return _mm_set1_epi16(std::int16_t(v)); }
  static R Zero() { return _mm_setzero_si128(); }
  static R Add(R a, R b) { return _mm_add_epi16(a, b); }
  static R Sub(R a, R b) { return _mm_sub_epi16(a, b); }
  static R Xor(R a, R b) { return _mm_xor_si128(a, b); }
  static R And(R a, R b) { return _mm_and_si128(a, b); }
  // The first operand is the inverted one, (~a) & b, so swapping the arguments changes the result.
  static R AndNot(R a, R b) { return _mm_andnot_si128(a, b); }
  static R Or(R a, R b) { return _mm_or_si128(a, b); }
  static R MulLo(R a, R b) { return _mm_mullo_epi16(a, b); }
  // Upper half of the unsigned 32-bit product, MulLo giving the lower: 0x8000 * 4 = 0x20000 yields
  // 2 here and 0 there.
  static R MulHiU(R a, R b) { return _mm_mulhi_epu16(a, b); }
  static R CmpEq(R a, R b) { return _mm_cmpeq_epi16(a, b); }
  // The comparison is signed: a lane of 0x8000 counts as -32768 and is not greater than 1.
  static R CmpGt(R a, R b) { return _mm_cmpgt_epi16(a, b); }
  static R ShiftLeft8(R a) { return _mm_slli_epi16(a, 8); }
  static R ShiftRight8(R a) { return _mm_srli_epi16(a, 8); }
  static R UnpackLo16(R a, R b) { return _mm_unpacklo_epi16(a, b); }
  static R UnpackHi16(R a, R b) { return _mm_unpackhi_epi16(a, b); }
  static R UnpackLo32(R a, R b) { return _mm_unpacklo_epi32(a, b); }
  static R UnpackHi32(R a, R b) { return _mm_unpackhi_epi32(a, b); }
  static R UnpackLo64(R a, R b) { return _mm_unpacklo_epi64(a, b); }
  static R UnpackHi64(R a, R b) { return _mm_unpackhi_epi64(a, b); }
};

} // namespace

void block_cipher_run_sse2(const std::uint16_t schedule[kBlockCipherSubkeys], std::uint8_t* blocks, int count)
{
  BlockCipherLanes<Sse2>::Run(schedule, blocks, count);
}

#endif
