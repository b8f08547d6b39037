/*
 * Checks a cipher on 8-byte blocks and 16-bit key words: key expansion and inversion, its
 * multiplication modulo 65537, and the implementations that can be picked at run time. The block
 * tests build both schedules with MakeSchedules and then run data in place with one of them.
 * Correctness rests on fixed vectors and on ReferenceMul; other paths are compared with the
 * portable one. The random generators have fixed seeds, so a failing trial can be repeated.
 */
#include "system/archive/BlockCipher.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Schedule = std::array<std::uint16_t, kBlockCipherSubkeys>;

struct Schedules {
  Schedule encrypt {};
  Schedule decrypt {};
};

// The decrypting subkeys are derived from the encrypting ones, not from the key, so the expansion
// has to come first.
Schedules MakeSchedules(const std::array<std::uint16_t, kBlockCipherKeyWords>& key)
{
  Schedules s;
  block_cipher_expand_key(key.data(), s.encrypt.data());
  block_cipher_invert_key(s.encrypt.data(), s.decrypt.data());
  return s;
}

// Multiplication modulo 65537 the long way, with 0 read and written as 65536.
std::uint16_t ReferenceMul(std::uint32_t a, std::uint32_t b)
{
  // The product needs 64 bits: 0 times 0 means 65536 * 65536 = 2^32, which would wrap to 0 in 32
  // bits, while the right result is 1.
  const std::uint64_t x = a == 0 ? 65536 : a;
  const std::uint64_t y = b == 0 ? 65536 : b;
  return std::uint16_t(x * y % 65537); // 65536 truncates to 0
}

} // namespace

TEST(BlockCipher, PublishedKnownAnswer)
{
  const Schedules s = MakeSchedules({ 1, 2, 3, 4, 5, 6, 7, 8 });
  std::uint8_t block[8] = { 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03 };
  block_cipher_run(s.encrypt.data(), block, 1);
  const std::uint8_t expected[8] = { 0x11, 0xFB, 0xED, 0x2B, 0x01, 0x98, 0x6D, 0xE5 };
  EXPECT_EQ(0, std::memcmp(block, expected, 8));
  block_cipher_run(s.decrypt.data(), block, 1);
  const std::uint8_t plain[8] = { 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03 };
  EXPECT_EQ(0, std::memcmp(block, plain, 8));
}

TEST(BlockCipher, KeyScheduleRotatesTheKeyBy25Bits)
{
  // The second run of subkeys is the key 0001 … 0008 rotated left by 25 bits.
  const Schedules s = MakeSchedules({ 1, 2, 3, 4, 5, 6, 7, 8 });
  const Schedule& e = s.encrypt;
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(e[i], i + 1);
  // 25 bits are one whole word and 9 bits more, so word i comes from key word i + 1 shifted left
  // by 9: 2 << 9 = 0x0400 first, and the wrapped 1 << 9 = 0x0200 last. The bits carried in from
  // the following word are zero for such small words.
  const std::uint16_t second[8] = { 0x0400, 0x0600, 0x0800, 0x0A00, 0x0C00, 0x0E00, 0x1000, 0x0200 };
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(e[8 + i], second[i]) << i;
}

TEST(BlockCipher, MultiplicationAndInverseModulo65537)
{
  const std::uint16_t edges[] = { 0, 1, 2, 255, 256, 32768, 65534, 65535 };
  for (std::uint16_t a : edges)
    for (std::uint16_t b : edges)
      EXPECT_EQ(block_cipher_mul(a, b), ReferenceMul(a, b)) << a << " * " << b;
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const std::uint16_t a = std::uint16_t(rng());
    const std::uint16_t b = std::uint16_t(rng());
    ASSERT_EQ(block_cipher_mul(a, b), ReferenceMul(a, b)) << a << " * " << b;
  }
  // The counter is 32 bits wide because a 16-bit one would wrap to 0 and the loop would not end.
  // Zero is covered too: 65536 is its own inverse modulo 65537.
  for (std::uint32_t a = 0; a <= 0xFFFF; ++a)
    ASSERT_EQ(block_cipher_mul(std::uint16_t(a), block_cipher_mul_inverse(std::uint16_t(a))), 1) << a;
}

TEST(BlockCipher, DecryptUndoesEncryptForRandomKeysAndRuns)
{
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 50; ++trial) {
    std::array<std::uint16_t, kBlockCipherKeyWords> key {};
    for (auto& w : key)
      w = std::uint16_t(rng());
    if (trial == 0)
      key.fill(0); // all-zero key: every multiplicative subkey stands for 65536
    const Schedules s = MakeSchedules(key);
    const int blocks = 1 + trial % 9;
    std::vector<std::uint8_t> plain(std::size_t(blocks) * 8);
    for (auto& b : plain)
      b = std::uint8_t(rng());
    std::vector<std::uint8_t> data = plain;
    block_cipher_run(s.encrypt.data(), data.data(), blocks);
    // A cipher that left the data alone would pass the round trip, so the ciphertext must differ
    // first.
    EXPECT_NE(data, plain);
    block_cipher_run(s.decrypt.data(), data.data(), blocks);
    ASSERT_EQ(data, plain) << "trial " << trial;
  }
}

TEST(BlockCipher, BlocksAreIndependent)
{
  // ECB: equal plaintext blocks give equal ciphertext blocks, wherever they stand in a run.
  const Schedules s = MakeSchedules({ 9, 8, 7, 6, 5, 4, 3, 2 });
  std::uint8_t run[24] = {};
  std::uint8_t one[8] = {};
  block_cipher_run(s.encrypt.data(), run, 3);
  block_cipher_run(s.encrypt.data(), one, 1);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(0, std::memcmp(run + 8 * i, one, 8));
}

TEST(BlockCipher, EveryPathGivesThePortableBytes)
{
  // Random keys (with the all-zero key and runs full of zero and 0xFFFF words, where the
  // multiplication's 65536 cases meet) over runs of every length up to the layer's 130 blocks
  // and beyond, at odd offsets: each path the processor has must match the portable one.
  std::mt19937 rng(2024);
  for (int p = 1; p < kBlockCipherPaths; ++p) {
    const BlockCipherPath path = BlockCipherPath(p);
    if (!block_cipher_has_path(path))
      continue;
    for (int trial = 0; trial < 40; ++trial) {
      std::array<std::uint16_t, kBlockCipherKeyWords> key {};
      if (trial > 0) {
        // One trial in five uses only 0 and 1 as key words, which makes zero words frequent; trial
        // 0 keeps the all-zero key.
        for (auto& w : key)
          w = std::uint16_t(trial % 5 == 1 ? (rng() & 1) : rng());
      }
      const Schedules s = MakeSchedules(key);
      // Trial 0 gives an empty run, trial 26 gives 130 blocks, trial 27 wraps to 135 % 133 = 2,
      // and trials 33 to 39 give 163 to 169.
      const int blocks = trial < 33 ? trial * 5 % 133 : 130 + trial;
      // Three bytes in front push the blocks off their alignment; as whole vectors are compared, a
      // write into them shows too.
      std::vector<std::uint8_t> plain(std::size_t(blocks) * 8 + 3);
      for (std::size_t i = 0; i < plain.size(); ++i) {
        const int kind = int(i / 16 % 4);
        plain[i] = kind == 0 ? 0 : kind == 1 ? 0xFF : std::uint8_t(rng());
      }
      for (const Schedule* schedule : { &s.encrypt, &s.decrypt }) {
        std::vector<std::uint8_t> expected = plain;
        std::vector<std::uint8_t> actual = plain;
        block_cipher_run_path(BlockCipherPath::Portable, schedule->data(), expected.data() + 3, blocks);
        block_cipher_run_path(path, schedule->data(), actual.data() + 3, blocks);
        ASSERT_EQ(actual, expected) << block_cipher_path_name(path) << " trial " << trial;
      }
    }
  }
}

TEST(BlockCipher, EveryPathKeepsThePublishedKnownAnswer)
{
  const Schedules s = MakeSchedules({ 1, 2, 3, 4, 5, 6, 7, 8 });
  const std::uint8_t plain[8] = { 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03 };
  const std::uint8_t expected[8] = { 0x11, 0xFB, 0xED, 0x2B, 0x01, 0x98, 0x6D, 0xE5 };
  for (int p = 0; p < kBlockCipherPaths; ++p) {
    // The vector after a run of other blocks, so that it is not always the first lane.
    std::uint8_t run[8 * 21] = {};
    // 21 is no multiple of 2, 4, 8 or 16, so a path working on that many blocks at once also has
    // to handle a remainder.
    for (int b = 0; b < 21; ++b)
      std::memcpy(run + 8 * b, plain, 8);
    block_cipher_run_path(BlockCipherPath(p), s.encrypt.data(), run, 21);
    for (int b = 0; b < 21; ++b)
      ASSERT_EQ(0, std::memcmp(run + 8 * b, expected, 8)) << block_cipher_path_name(BlockCipherPath(p)) << " " << b;
  }
}
