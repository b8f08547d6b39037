/*
 * Checks the pseudo-random generator and the CRC-32 routine. The generator is tested on explicit
 * two-word states, where its sequence is fixed, and through its process-wide functions, where only
 * the range can be checked. The CRC is compared with known values and with a slow bitwise
 * reference over many lengths and alignments.
 */
#include "system/modules/SysRandom.h"

#include <vector>

#include <gtest/gtest.h>

#include "system/modules/Crc32.h"
#include "tests/platform/base/ThreadTestSupport.h"

namespace {

TEST(SysRandom, SequenceFromAGivenStateIsFixed)
{
  std::uint32_t s0 = 0;
  std::uint32_t s1 = 0;
  // These values start from the state 0, 0 and pin the algorithm: any change to the step breaks
  // them.
  const std::int32_t expected[] = { 9699689, 743320656, 1240104826, 734770383, 1370462684 };
  for (std::int32_t value : expected)
    EXPECT_EQ(random_step(s0, s1), value);

  random_seed_state(12345, s0, s1);
  EXPECT_EQ(s0, 12345u);
  EXPECT_EQ(s1, 0u);
  // Each bounded draw takes one step and reduces it modulo the bound; here 307618153 gives 153.
  EXPECT_EQ(random_below_state(1000, s0, s1), 307618153 % 1000);
  EXPECT_EQ(random_below_state(7, s0, s1), 322881496 % 7);

  random_seed_state(0, s0, s1);
  // Seed 0 restores the state 0, 0, so this is 9699689 again.
  EXPECT_EQ(random_below_state(10, s0, s1), 9); // the first value mod 10
  const std::uint32_t before0 = s0;
  EXPECT_EQ(random_below_state(0, s0, s1), 0);  // no division by zero; state untouched
  EXPECT_EQ(s0, before0);
}

TEST(SysRandom, ProcessWideValuesStayInRange)
{
  for (int i = 0; i < 1000; ++i) {
    const std::int32_t value = random_next();
    EXPECT_GE(value, 0);
    const std::int32_t below = random_below(37);
    EXPECT_GE(below, 0);
    EXPECT_LT(below, 37);
  }
  EXPECT_EQ(random_below(0), 0);
  EXPECT_EQ(random_below(-3), 0);
}

TEST(SysRandom, SeedsInTheSameTickDiffer)
{
  VirtualClockScope clock; // date, time, ticks and performance counter all stand still
  const std::uint32_t a = random_make_seed();
  const std::uint32_t b = random_make_seed();
  EXPECT_NE(a, b); // only the call counter has changed
}

// The CRC bit by bit, straight from the polynomial.
std::uint32_t ReferenceCrc(const unsigned char* p, std::size_t n)
{
  // The register starts with all bits set and is complemented at the end, so an empty input gives
  // 0.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc & 1) ? (crc >> 1) ^ kCrc32Polynomial : crc >> 1;
  }
  return ~crc;
}

TEST(Crc32, KnownVectorsAndEmptyInput)
{
  EXPECT_EQ(crc32_calc("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32_calc("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
  EXPECT_EQ(crc32_calc("a", 1), 0xE8B7BE43u);
  EXPECT_EQ(crc32_calc("abc", 0), 0u);
  EXPECT_EQ(crc32_calc("abc", -1), 0u);
  EXPECT_EQ(crc32_calc(nullptr, 5), 0u);
}

TEST(Crc32, EveryLengthAndAlignmentMatchesTheBitwiseCrc)
{
  // Lengths around the 16- and 64-byte block sizes of the fast paths, at every alignment.
  std::vector<unsigned char> data(4096 + 16);
  // A fixed generator makes failures repeatable; bits 16 to 23 are used because the lowest bits of
  // such a sequence repeat after a few steps.
  std::uint32_t x = 0x12345678;
  for (unsigned char& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<unsigned char>(x >> 16);
  }
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t n = 1; n <= 300; ++n)
      ASSERT_EQ(crc32_calc(data.data() + offset, std::int32_t(n)), ReferenceCrc(data.data() + offset, n))
          << "offset " << offset << " length " << n;
    ASSERT_EQ(crc32_calc(data.data() + offset, 4096), ReferenceCrc(data.data() + offset, 4096));
  }
  // Zero bytes change nothing when XORed in, so this result rests on the initial register value
  // alone.
  const std::vector<unsigned char> zeros(1000, 0);
  EXPECT_EQ(crc32_calc(zeros.data(), 1000), ReferenceCrc(zeros.data(), 1000));
}

} // namespace
