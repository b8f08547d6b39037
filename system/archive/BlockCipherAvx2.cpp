// The AVX2 path of the block cipher: sixteen blocks at once in 256-bit registers. This file alone
// is compiled for AVX2 (see CMakeLists.txt); it runs only where the processor has it, which
// BlockCipher.cpp checks at run time. Elsewhere than on x86-64 it is empty.
#include "system/archive/BlockCipherKernels.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <immintrin.h>

#include "system/archive/BlockCipherLanes.h"

namespace {

struct Avx2 {
  using R = __m256i;
  static constexpr int kBlocks = 16;
  static R Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(std::uint8_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static R Set1(std::uint16_t v) { return _mm256_set1_epi16(std::int16_t(v)); }
  static R Zero() { return _mm256_setzero_si256(); }
  static R Add(R a, R b) { return _mm256_add_epi16(a, b); }
  static R Sub(R a, R b) { return _mm256_sub_epi16(a, b); }
  static R Xor(R a, R b) { return _mm256_xor_si256(a, b); }
  static R And(R a, R b) { return _mm256_and_si256(a, b); }
  static R AndNot(R a, R b) { return _mm256_andnot_si256(a, b); }
  static R Or(R a, R b) { return _mm256_or_si256(a, b); }
  static R MulLo(R a, R b) { return _mm256_mullo_epi16(a, b); }
  static R MulHiU(R a, R b) { return _mm256_mulhi_epu16(a, b); }
  static R CmpEq(R a, R b) { return _mm256_cmpeq_epi16(a, b); }
  static R CmpGt(R a, R b) { return _mm256_cmpgt_epi16(a, b); }
  static R ShiftLeft8(R a) { return _mm256_slli_epi16(a, 8); }
  static R ShiftRight8(R a) { return _mm256_srli_epi16(a, 8); }
  static R UnpackLo16(R a, R b) { return _mm256_unpacklo_epi16(a, b); }
  static R UnpackHi16(R a, R b) { return _mm256_unpackhi_epi16(a, b); }
  static R UnpackLo32(R a, R b) { return _mm256_unpacklo_epi32(a, b); }
  static R UnpackHi32(R a, R b) { return _mm256_unpackhi_epi32(a, b); }
  static R UnpackLo64(R a, R b) { return _mm256_unpacklo_epi64(a, b); }
  static R UnpackHi64(R a, R b) { return _mm256_unpackhi_epi64(a, b); }
};

} // namespace

void block_cipher_run_avx2(const std::uint16_t schedule[kBlockCipherSubkeys], std::uint8_t* blocks, int count)
{
  BlockCipherLanes<Avx2>::Run(schedule, blocks, count);
}

#endif
