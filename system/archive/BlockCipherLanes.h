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
    const R zero = V::Zero();
    const R hasZero = V::Or(V::CmpEq(a, zero), V::CmpEq(b, zero));
    const R other = V::Sub(V::Sub(V::Set1(1), a), b);
    return V::Or(V::AndNot(hasZero, product), V::And(hasZero, other));
  }

  // Big-endian words to lane values and back.
  static R SwapBytes(R v) { return V::Or(V::ShiftLeft8(v), V::ShiftRight8(v)); }

  // One group of kBlocks blocks in place; keys holds the 52 subkeys, each in every lane.
  static void Group(const R* keys, std::uint8_t* p)
  {
    constexpr int kWidth = int(sizeof(R));
    // Each 128-bit half of the four registers holds two blocks; after the transpose x1 … x4
    // hold the first … fourth word of every block.
    const R r0 = SwapBytes(V::Load(p));
    const R r1 = SwapBytes(V::Load(p + kWidth));
    const R r2 = SwapBytes(V::Load(p + 2 * kWidth));
    const R r3 = SwapBytes(V::Load(p + 3 * kWidth));
    const R t0 = V::UnpackLo16(r0, r1);
    const R t1 = V::UnpackHi16(r0, r1);
    const R t2 = V::UnpackLo16(r2, r3);
    const R t3 = V::UnpackHi16(r2, r3);
    const R u0 = V::UnpackLo16(t0, t1);
    const R u1 = V::UnpackHi16(t0, t1);
    const R u2 = V::UnpackLo16(t2, t3);
    const R u3 = V::UnpackHi16(t2, t3);
    R x1 = V::UnpackLo64(u0, u2);
    R x2 = V::UnpackHi64(u0, u2);
    R x3 = V::UnpackLo64(u1, u3);
    R x4 = V::UnpackHi64(u1, u3);

    const R* k = keys;
    for (int r = 0; r < kBlockCipherRounds; ++r, k += 6) {
      const R a = Mul(x1, k[0]);
      const R b = V::Add(x2, k[1]);
      const R c = V::Add(x3, k[2]);
      const R d = Mul(x4, k[3]);
      R e = Mul(V::Xor(a, c), k[4]);
      const R f = Mul(V::Add(V::Xor(b, d), e), k[5]);
      e = V::Add(e, f);
      x1 = V::Xor(a, f);
      x2 = V::Xor(c, f); // the middle words leave the round swapped
      x3 = V::Xor(b, e);
      x4 = V::Xor(d, e);
    }
    // The output transformation undoes the last swap.
    const R y1 = Mul(x1, k[0]);
    const R y2 = V::Add(x3, k[1]);
    const R y3 = V::Add(x2, k[2]);
    const R y4 = Mul(x4, k[3]);

    const R v0 = V::UnpackLo16(y1, y2);
    const R v1 = V::UnpackHi16(y1, y2);
    const R v2 = V::UnpackLo16(y3, y4);
    const R v3 = V::UnpackHi16(y3, y4);
    V::Store(p, SwapBytes(V::UnpackLo32(v0, v2)));
    V::Store(p + kWidth, SwapBytes(V::UnpackHi32(v0, v2)));
    V::Store(p + 2 * kWidth, SwapBytes(V::UnpackLo32(v1, v3)));
    V::Store(p + 3 * kWidth, SwapBytes(V::UnpackHi32(v1, v3)));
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
    for (int g = 0; g < groups; ++g, blocks += kGroupBytes)
      Group(keys, blocks);
    // The last blocks of a run that is not a whole number of groups go through a padded group:
    // blocks are independent, so the padding changes nothing of theirs.
    const int rest = (count % V::kBlocks) * kBlockCipherBlockBytes;
    if (rest > 0) {
      alignas(32) std::uint8_t tail[kGroupBytes] = {};
      std::memcpy(tail, blocks, std::size_t(rest));
      Group(keys, tail);
      std::memcpy(blocks, tail, std::size_t(rest));
    }
  }
};

} // namespace
