#pragma once
// The block cipher over several blocks at once, for the vector paths (BlockCipherSse2.cpp,
// BlockCipherAvx2.cpp). A register of 16-bit lanes holds one word position of as many blocks as
// it has lanes, so each operation of a round runs on all of them together. Only those two files
// include this header; everything here has internal linkage, so that each file keeps its own
// copy compiled for its own instruction set and no copy can stand in for another at link time.
//
// A vector type V supplies the register type R, kBlocks (blocks per group: the blocks of four
// registers) and the lane operations below, all on 16-bit lanes except the unpacks named by
// their width. Unpacks work within 128-bit halves, as the SSE2 ones do on the whole register:
// a wider register transposes its halves independently, which leaves the blocks where they came
// from because the inverse transpose is made of the same unpacks.

#include <cstdint>
#include <cstring>

#include "system/archive/BlockCipher.h"

namespace {

template <typename V> struct BlockCipherLanes {
  using R = typename V::R;

  // a ⊙ b modulo 65537 with 0 standing for 65536. For nonzero a and b the product is
  // hi·2^16 + lo ≡ lo − hi, plus 65537 when lo < hi (lo = hi cannot happen: 65537 is prime).
  // With a zero operand the result is 65537 − the other, that is 1 − a − b in 16 bits.
  static R Mul(R a, R b)
  {
    const R lo = V::MulLo(a, b);
    const R hi = V::MulHiU(a, b);
    const R sign = V::Set1(0x8000);
    // lo < hi as unsigned: compare with the sign bits flipped; the all-ones mask is −1.
    const R below = V::CmpGt(V::Xor(hi, sign), V::Xor(lo, sign));
    const R product = V::Sub(V::Sub(lo, hi), below);
    // Both operands are below 2^16, so their 32-bit product is zero exactly when one of them
    // is; product is zero then, and the other result goes in by or.
    const R hasZero = V::CmpEq(V::Or(lo, hi), V::Zero());
    const R other = V::Sub(V::Sub(V::Set1(1), a), b);
    return V::Or(product, V::And(hasZero, other));
  }

  // Big-endian words to lane values and back.
  static R SwapBytes(R v) { return V::Or(V::ShiftLeft8(v), V::ShiftRight8(v)); }

  // N groups of kBlocks blocks each in place, side by side (their rounds interleaved, so that
  // the multiplications of one group fill the waits of the others); keys holds the 52 subkeys,
  // each in every lane.
  template <int N> static void Groups(const R* keys, std::uint8_t* p)
  {
    constexpr int kWidth = int(sizeof(R));
    constexpr int kGroupBytes = 4 * kWidth;
    R x1[N], x2[N], x3[N], x4[N];
    // Each 128-bit half of the four registers holds two blocks; after the transpose x1 … x4
    // hold the first … fourth word of every block.
    for (int g = 0; g < N; ++g) {
      const std::uint8_t* q = p + g * kGroupBytes;
      const R r0 = SwapBytes(V::Load(q));
      const R r1 = SwapBytes(V::Load(q + kWidth));
      const R r2 = SwapBytes(V::Load(q + 2 * kWidth));
      const R r3 = SwapBytes(V::Load(q + 3 * kWidth));
      const R t0 = V::UnpackLo16(r0, r1);
      const R t1 = V::UnpackHi16(r0, r1);
      const R t2 = V::UnpackLo16(r2, r3);
      const R t3 = V::UnpackHi16(r2, r3);
      const R u0 = V::UnpackLo16(t0, t1);
      const R u1 = V::UnpackHi16(t0, t1);
      const R u2 = V::UnpackLo16(t2, t3);
      const R u3 = V::UnpackHi16(t2, t3);
      x1[g] = V::UnpackLo64(u0, u2);
      x2[g] = V::UnpackHi64(u0, u2);
      x3[g] = V::UnpackLo64(u1, u3);
      x4[g] = V::UnpackHi64(u1, u3);
    }

    const R* k = keys;
    for (int r = 0; r < kBlockCipherRounds; ++r, k += 6) {
      for (int g = 0; g < N; ++g) {
        const R a = Mul(x1[g], k[0]);
        const R b = V::Add(x2[g], k[1]);
        const R c = V::Add(x3[g], k[2]);
        const R d = Mul(x4[g], k[3]);
        R e = Mul(V::Xor(a, c), k[4]);
        const R f = Mul(V::Add(V::Xor(b, d), e), k[5]);
        e = V::Add(e, f);
        x1[g] = V::Xor(a, f);
        x2[g] = V::Xor(c, f); // the middle words leave the round swapped
        x3[g] = V::Xor(b, e);
        x4[g] = V::Xor(d, e);
      }
    }
    for (int g = 0; g < N; ++g) {
      std::uint8_t* q = p + g * kGroupBytes;
      // The output transformation undoes the last swap.
      const R y1 = Mul(x1[g], k[0]);
      const R y2 = V::Add(x3[g], k[1]);
      const R y3 = V::Add(x2[g], k[2]);
      const R y4 = Mul(x4[g], k[3]);

      const R v0 = V::UnpackLo16(y1, y2);
      const R v1 = V::UnpackHi16(y1, y2);
      const R v2 = V::UnpackLo16(y3, y4);
      const R v3 = V::UnpackHi16(y3, y4);
      V::Store(q, SwapBytes(V::UnpackLo32(v0, v2)));
      V::Store(q + kWidth, SwapBytes(V::UnpackHi32(v0, v2)));
      V::Store(q + 2 * kWidth, SwapBytes(V::UnpackLo32(v1, v3)));
      V::Store(q + 3 * kWidth, SwapBytes(V::UnpackHi32(v1, v3)));
    }
  }

  static void Run(const std::uint16_t schedule[kBlockCipherSubkeys], std::uint8_t* blocks, int count)
  {
    if (count <= 0)
      return;
    R keys[kBlockCipherSubkeys];
    for (int i = 0; i < kBlockCipherSubkeys; ++i)
      keys[i] = V::Set1(schedule[i]);
    constexpr int kGroupBytes = V::kBlocks * kBlockCipherBlockBytes;
    const int groups = count / V::kBlocks;
    // Four groups at a time where there are enough: one group's chain of multiplications alone
    // leaves most of the vector units waiting.
    int g = 0;
    for (; g + 4 <= groups; g += 4, blocks += 4 * kGroupBytes)
      Groups<4>(keys, blocks);
    for (; g < groups; ++g, blocks += kGroupBytes)
      Groups<1>(keys, blocks);
    // The last blocks of a run that is not a whole number of groups go through a padded group:
    // blocks are independent, so the padding changes nothing of theirs.
    const int rest = (count % V::kBlocks) * kBlockCipherBlockBytes;
    if (rest > 0) {
      alignas(32) std::uint8_t tail[kGroupBytes] = {};
      std::memcpy(tail, blocks, std::size_t(rest));
      Groups<1>(keys, tail);
      std::memcpy(blocks, tail, std::size_t(rest));
    }
  }
};

} // namespace
