#include "system/archive/BlockCipher.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "system/archive/BlockCipherKernels.h"

namespace {

constexpr std::uint32_t kModulus = 65537;

// a ⊙ b modulo 65537 with 0 meaning 65536. For a, b in 1..65535 the product p = hi·2^16 + lo
// is congruent to lo − hi, because 2^16 ≡ −1; one correction step brings it into range. The
// result 65536 comes out as 0 through the truncation to 16 bits.
inline std::uint16_t Mul(std::uint32_t a, std::uint32_t b)
{
  if (a == 0)
    return std::uint16_t(kModulus - b); // 65536·b ≡ −b; b = 0 gives 1 (65536² ≡ 1)
  if (b == 0)
    return std::uint16_t(kModulus - a);
  const std::uint32_t p = a * b;
  const std::uint32_t lo = p & 0xFFFF;
  const std::uint32_t hi = p >> 16;
  return std::uint16_t(lo - hi + (lo < hi ? 1 : 0));
}

inline std::uint16_t Neg(std::uint16_t a) { return std::uint16_t(0x10000 - a); }

} // namespace

std::uint16_t block_cipher_mul(std::uint16_t a, std::uint16_t b) { return Mul(a, b); }

std::uint16_t block_cipher_mul_inverse(std::uint16_t a)
{
  if (a <= 1)
    return a;
  // 65537 is prime: a^(65537 − 2) is the inverse of a.
  std::uint64_t base = a;
  std::uint64_t result = 1;
  for (std::uint32_t e = kModulus - 2; e != 0; e >>= 1) {
    if (e & 1)
      result = result * base % kModulus;
    base = base * base % kModulus;
  }
  return std::uint16_t(result); // never 65536 here: that value is its own inverse, handled as 0
}

void block_cipher_expand_key(const std::uint16_t key[kBlockCipherKeyWords], std::uint16_t encrypt[kBlockCipherSubkeys])
{
  // The 128-bit key, first word most significant, as two halves. Each run of eight subkeys is
  // the key cut into words; between runs the key rotates left by 25 bits.
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
  for (int i = 0; i < 4; ++i) {
    hi = (hi << 16) | key[i];
    lo = (lo << 16) | key[i + 4];
  }
  for (int i = 0; i < kBlockCipherSubkeys; ++i) {
    const int word = i % kBlockCipherKeyWords;
    if (i > 0 && word == 0) {
      const std::uint64_t newHi = (hi << 25) | (lo >> 39);
      const std::uint64_t newLo = (lo << 25) | (hi >> 39);
      hi = newHi;
      lo = newLo;
    }
    const std::uint64_t half = word < 4 ? hi : lo;
    encrypt[i] = std::uint16_t(half >> (48 - 16 * (word % 4)));
  }
}

void block_cipher_invert_key(const std::uint16_t encrypt[kBlockCipherSubkeys], std::uint16_t decrypt[kBlockCipherSubkeys])
{
  // Decryption round r undoes encryption round 7 − r: its multiplicative keys are the inverses
  // and its additive keys the negatives of the keys that group applied. The middle words are
  // swapped between rounds, so the two additive keys trade places except in the first and the
  // last group, which face the output transformation. The MA keys are used as they are.
  const int last = 6 * kBlockCipherRounds; // 48: the output transformation's keys
  for (int r = 0; r <= kBlockCipherRounds; ++r) {
    const int src = last - 6 * r;
    const bool swap = r != 0 && r != kBlockCipherRounds;
    decrypt[6 * r + 0] = block_cipher_mul_inverse(encrypt[src + 0]);
    decrypt[6 * r + 1] = Neg(encrypt[src + (swap ? 2 : 1)]);
    decrypt[6 * r + 2] = Neg(encrypt[src + (swap ? 1 : 2)]);
    decrypt[6 * r + 3] = block_cipher_mul_inverse(encrypt[src + 3]);
    if (r < kBlockCipherRounds) {
      decrypt[6 * r + 4] = encrypt[src - 2];
      decrypt[6 * r + 5] = encrypt[src - 1];
    }
  }
}

namespace {

void RunPortable(const std::uint16_t schedule[kBlockCipherSubkeys], std::uint8_t* blocks, int count)
{
  for (int n = 0; n < count; ++n, blocks += kBlockCipherBlockBytes) {
    std::uint32_t x1 = (std::uint32_t(blocks[0]) << 8) | blocks[1];
    std::uint32_t x2 = (std::uint32_t(blocks[2]) << 8) | blocks[3];
    std::uint32_t x3 = (std::uint32_t(blocks[4]) << 8) | blocks[5];
    std::uint32_t x4 = (std::uint32_t(blocks[6]) << 8) | blocks[7];
    const std::uint16_t* k = schedule;
    for (int r = 0; r < kBlockCipherRounds; ++r, k += 6) {
      const std::uint32_t a = Mul(x1, k[0]);
      const std::uint32_t b = (x2 + k[1]) & 0xFFFF;
      const std::uint32_t c = (x3 + k[2]) & 0xFFFF;
      const std::uint32_t d = Mul(x4, k[3]);
      // The multiply-add structure mixes the two exclusive-or sums.
      std::uint32_t e = Mul(a ^ c, k[4]);
      const std::uint32_t f = Mul((((b ^ d) + e) & 0xFFFF), k[5]);
      e = (e + f) & 0xFFFF;
      x1 = a ^ f;
      x2 = c ^ f; // the middle words leave the round swapped
      x3 = b ^ e;
      x4 = d ^ e;
    }
    // The output transformation undoes the last swap.
    const std::uint32_t y1 = Mul(x1, k[0]);
    const std::uint32_t y2 = (x3 + k[1]) & 0xFFFF;
    const std::uint32_t y3 = (x2 + k[2]) & 0xFFFF;
    const std::uint32_t y4 = Mul(x4, k[3]);
    blocks[0] = std::uint8_t(y1 >> 8);
    blocks[1] = std::uint8_t(y1);
    blocks[2] = std::uint8_t(y2 >> 8);
    blocks[3] = std::uint8_t(y2);
    blocks[4] = std::uint8_t(y3 >> 8);
    blocks[5] = std::uint8_t(y3);
    blocks[6] = std::uint8_t(y4 >> 8);
    blocks[7] = std::uint8_t(y4);
  }
}

using RunFn = void (*)(const std::uint16_t*, std::uint8_t*, int);

bool ProcessorHas(BlockCipherPath path)
{
  switch (path) {
  case BlockCipherPath::Portable:
    return true;
#ifdef NZQ_BLOCK_CIPHER_X86
  case BlockCipherPath::Sse2:
    return true; // part of x86-64
  case BlockCipherPath::Avx2:
    // Also false where the operating system does not keep the 256-bit registers.
    return __builtin_cpu_supports("avx2");
#endif
  default:
    return false;
  }
}

RunFn PathFunction(BlockCipherPath path)
{
#ifdef NZQ_BLOCK_CIPHER_X86
  if (path == BlockCipherPath::Avx2 && ProcessorHas(path))
    return block_cipher_run_avx2;
  if (path == BlockCipherPath::Sse2)
    return block_cipher_run_sse2;
#endif
  (void)path;
  return RunPortable;
}

// The widest available path; NZQ_BLOCK_CIPHER_PATH ("portable", "sse2" or "avx2") narrows it
// to that path where it is available, so that a whole program can be run on each path.
BlockCipherPath ChoosePath()
{
  BlockCipherPath best = BlockCipherPath::Portable;
  for (int p = kBlockCipherPaths - 1; p > 0; --p) {
    if (ProcessorHas(BlockCipherPath(p))) {
      best = BlockCipherPath(p);
      break;
    }
  }
  if (const char* wanted = std::getenv("NZQ_BLOCK_CIPHER_PATH")) {
    static const char* const kNames[kBlockCipherPaths] = { "portable", "sse2", "avx2" };
    for (int p = 0; p <= int(best); ++p) {
      if (std::strcmp(wanted, kNames[p]) == 0 && ProcessorHas(BlockCipherPath(p)))
        return BlockCipherPath(p);
    }
  }
  return best;
}

BlockCipherPath BestPath()
{
  static const BlockCipherPath path = ChoosePath();
  return path;
}

} // namespace

bool block_cipher_has_path(BlockCipherPath path) { return ProcessorHas(path); }

BlockCipherPath block_cipher_best_path() { return BestPath(); }

const char* block_cipher_path_name(BlockCipherPath path)
{
  switch (path) {
  case BlockCipherPath::Sse2:
    return "SSE2";
  case BlockCipherPath::Avx2:
    return "AVX2";
  default:
    return "portable";
  }
}

namespace {

std::atomic<RunFn>& CurrentRun()
{
  static std::atomic<RunFn> run { PathFunction(BestPath()) };
  return run;
}

} // namespace

bool block_cipher_use_path(BlockCipherPath path)
{
  if (!ProcessorHas(path))
    return false;
  CurrentRun().store(PathFunction(path), std::memory_order_relaxed);
  return true;
}

void block_cipher_run(const std::uint16_t schedule[kBlockCipherSubkeys], std::uint8_t* blocks, int count)
{
  CurrentRun().load(std::memory_order_relaxed)(schedule, blocks, count);
}

void block_cipher_run_path(BlockCipherPath path, const std::uint16_t schedule[kBlockCipherSubkeys],
                           std::uint8_t* blocks, int count)
{
  PathFunction(ProcessorHas(path) ? path : BlockCipherPath::Portable)(schedule, blocks, count);
}
