/*
 * Checks the packed 32-bit command words of an image from both sides: what EncodePoints writes for
 * a point list, and what Analyze, GetBitmapRefs and Equals make of words set by hand. The encoder
 * tests compare exact words, so they pin the layout of three time words, three header words and
 * then the point commands. Times inside the words count units of 48 microseconds, while the calls
 * take and return microseconds.
 */
#include "showfile/LDspImage.h"

#include <gtest/gtest.h>

#include <memory>

#include "ShowfileTestUtil.h"
#include "system/defines/amem/AMem.h"

using namespace showtest;

namespace {

std::unique_ptr<LDspImage> NewImage()
{
  auto image = std::make_unique<LDspImage>();
  image->Clear();
  return image;
}

LDspEncodePoint Point(double x, double y, std::uint8_t r = 0, std::uint8_t g = 0, std::uint8_t b = 0, int index = 0,
                      bool blanked = false)
{
  LDspEncodePoint p;
  p.x = x;
  p.y = y;
  p.red = r;
  p.green = g;
  p.blue = b;
  p.colourIndex = std::uint8_t(index);
  p.blanked = blanked;
  return p;
}

} // namespace

TEST(LDspImage, SharedBlockStartsEmpty)
{
  AMem<LDspImage> handle;
  ASSERT_NE(handle.Alloc(1), nullptr);
  EXPECT_EQ(handle->Count(), 0);
}

TEST(LDspImageEncode, EmptyListAndSinglePoint)
{
  auto image = NewImage();
  // A count left from earlier use must be reset even when there are no points to encode.
  image->SetCount(5);
  image->EncodePoints(nullptr, 0, 1000, 30000.0f, 0, 0.0f, 0.0f, 0, 0);
  EXPECT_EQ(image->Count(), 0);

  LDspEncodePoint origin = Point(0.0, 0.0);
  image->EncodePoints(&origin, 1, 48 * 5, 30000.0f, 7, 0.0f, 0.0f, 2, 3);
  // 240 us is 5 units of 48. The rate word is 30000 / 256000 * 2^23 = 983040 = 0xF0000. A black
  // point at the origin needs neither move nor colour, so it becomes a hold with its count of 1 in
  // bits 8 to 15.
  EXPECT_EQ(WordsOf(*image), (std::vector<std::uint32_t> { 50, 0, 5, 34, 0xF0000, 7 << 16 | 2 << 8 | 3, 0x100 }));
}

TEST(LDspImageEncode, RunsOfUnchangedPointsSplitAt255)
{
  // A count has eight bits, so the 301 points split into 1 for the move, 255 for the colour word
  // and 45 for a last hold word.
  std::vector<LDspEncodePoint> points(301, Point(0.5, -0.5, 255, 0, 0));
  auto image = NewImage();
  image->EncodePoints(points.data(), int(points.size()), 0, 30000.0f, 0, 0.0f, 0.0f, 0, 0);
  // First point: moved, with the blanked copy's colour (red, blanked) -> move-with-colour.
  const std::uint32_t* w = image->Words();
  ASSERT_EQ(image->Count(), 6 + 3 + 2 + 1);
  // 0.5 * 32767 = 16383.5 is truncated toward zero, and so is the negative y. The 16-bit cast
  // below keeps the sign extension out of the top byte.
  EXPECT_EQ(w[6], (std::uint32_t(16383) << 8) | 18);
  EXPECT_EQ(w[7], (std::uint32_t(std::uint16_t(-16383)) << 8) | 0x40);
  EXPECT_EQ(w[8], 0xFF0000u);
  // Second point: colour now unblanked red at the same place -> colour word that later points extend.
  EXPECT_EQ(w[9] & 0xFF, 1u);
  EXPECT_EQ((w[9] >> 8) & 0xFF, 255u);
  EXPECT_EQ(w[10], 0xFF0000u);
  EXPECT_EQ(w[11], std::uint32_t(300 - 255) << 8);
}

TEST(LDspImageEncode, ClampsRateAndStopsBeforeFull)
{
  auto image = NewImage();
  LDspEncodePoint p = Point(0, 0);
  image->EncodePoints(&p, 1, 0, 500.0f, 0, 0.0f, 0.0f, 0, 0);
  EXPECT_EQ(image->Words()[4], 32768u); // 1000 points per second
  image->EncodePoints(&p, 1, 0, 1.0e9f, 0, 0.0f, 0.0f, 0, 0);
  EXPECT_EQ(image->Words()[4], std::uint32_t(255900.0 / 256000.0 * 8388608.0));

  // Every point moves: two words each, and the image never grows past its capacity.
  std::vector<LDspEncodePoint> zigzag;
  for (int i = 0; i < 20000; ++i)
    zigzag.push_back(Point(i % 2 ? 0.5 : -0.5, 0.0));
  image->EncodePoints(zigzag.data(), int(zigzag.size()), 0, 30000.0f, 0, 0.0f, 0.0f, 0, 0);
  EXPECT_LE(image->Count(), LDspImage::kMaxWords);
  // The encoder may stop early, but with fewer than 16 words left unused.
  EXPECT_GT(image->Count() + 16, LDspImage::kMaxWords);
}

TEST(LDspImageEncode, RampsAddBlankingModeWords)
{
  auto image = NewImage();
  std::vector<LDspEncodePoint> points(3, Point(0, 0));
  points[1].rampedBlanking = true;
  points[2].immediateBlanking = true;
  image->EncodePoints(points.data(), 3, 0, 30000.0f, 0, 0.5f, 0.0f, 0, 0);
  // up rate trunc(3.984375 / 0.5) = 7, down rate 0 becomes 255.
  EXPECT_EQ(image->Words()[3], 7u << 16 | 255u << 8 | 34);
  std::vector<std::uint32_t> words = WordsOf(*image);
  // The search starts behind the six time and header words, so none of those can match by chance.
  // The two mode words differ only in bit 8.
  EXPECT_EQ(std::count(words.begin() + 6, words.end(), 0x120u), 1);
  EXPECT_EQ(std::count(words.begin() + 6, words.end(), 0x20u), 1);
}

TEST(LDspImageAnalyze, TimesChannelsAndPlayingTime)
{
  auto image = NewImage();
  // No time word: start 0, end = playing time of 300 samples at 30000/s = 10000 us.
  SetWords(*image, Cat({ Hold(100), Hold(200) }));
  LDspImageInfo info;
  image->Analyze(info);
  EXPECT_FALSE(info.timeSeen);
  EXPECT_EQ(info.startUs, 0);
  EXPECT_EQ(info.endUs, 10000);

  // Time 1000 units, 30 samples at 30000/s, then a header at 60000/s (code 0x1E0000) with Ch 35,
  // 60 samples and a bitmap of 10 units.
  SetWords(*image, Cat({ TimeWord(1000), Hold(30), Header(0x1E0000, 35, 17), Hold(60), Bitmap(1, 0, 0, 0, 10) }));
  image->Analyze(info);
  EXPECT_TRUE(info.timeSeen);
  EXPECT_EQ(info.startUs, 48000);
  EXPECT_EQ(info.endUs, 48000 + 1000 + 480 + 1000);
  // The masks have 32 bits, so Ch 35 lands on bit 35 - 32 = 3.
  EXPECT_EQ(info.chMask, 1u << 3);
  EXPECT_EQ(info.subChMask, 1u << 17);
}

TEST(LDspImageAnalyze, TruncatedLastCommandIsIgnored)
{
  auto image = NewImage();
  SetWords(*image, Cat({ Hold(3), { 36u, 0xF0000u } })); // a timed header cut after two words
  LDspImageInfo info;
  image->Analyze(info);
  // A timed header needs five words, so this one contributes no Ch. The three samples before it
  // still count: 3 / 30000 s = 100 us.
  EXPECT_EQ(info.chMask, 0u);
  EXPECT_EQ(info.endUs, 100);
  LDspBitmapRef refs[2];
  EXPECT_EQ(image->GetBitmapRefs(refs, 2), 0);
}

TEST(LDspImage, BitmapRefsCarryTheirSection)
{
  auto image = NewImage();
  SetWords(*image, Cat({ Bitmap(3, -5, 7, 0x102030, 2), Header(0xF0000, 1, 2), Bitmap(65535, 100, -100, 0xFFFFFF, 1),
                         { 3u << 16 | 4u << 8 | 48u }, Bitmap(9, 0, 0, 0, 0) }));
  // Refs take the Ch and sub-Ch in force where they stand: 0 before any header, then those of the
  // header, then those of the single word with code 48.
  LDspBitmapRef refs[3];
  ASSERT_EQ(image->GetBitmapRefs(refs, 3), 3);
  EXPECT_EQ(refs[0].ch, 0);
  EXPECT_EQ(refs[0].number, 3);
  EXPECT_EQ(refs[0].x, -5);
  EXPECT_EQ(refs[0].red, 0x10);
  EXPECT_EQ(refs[0].blue, 0x30);
  EXPECT_EQ(refs[0].durationUs, 96);
  EXPECT_EQ(refs[1].ch, 1);
  EXPECT_EQ(refs[1].subCh, 2);
  // The number is read as a signed 16-bit value, so 65535 comes back as -1.
  EXPECT_EQ(refs[1].number, -1);
  EXPECT_EQ(refs[1].y, -100);
  EXPECT_EQ(refs[2].ch, 3);
  EXPECT_EQ(refs[2].subCh, 4);
  EXPECT_EQ(image->GetBitmapRefs(refs, 1), 1);
  EXPECT_EQ(image->GetBitmapRefs(nullptr, 3), 0);
}

TEST(LDspImage, EqualsIgnoresTimesOnly)
{
  auto a = NewImage();
  auto b = NewImage();
  EXPECT_TRUE(a->Equals(*b));
  // The time takes two words, the upper bits first and then the low 24.
  auto timed = [](std::int64_t t) { return std::vector<std::uint32_t> { 36u, 0xF0000u, 0x0102u, std::uint32_t(t >> 24), std::uint32_t(t) & 0xFFFFFF }; };
  SetWords(*a, Cat({ TimeWord(5), timed(7), Move(1, 2), Bitmap(1, 0, 0, 0, 10) }));
  SetWords(*b, Cat({ TimeWord(99), timed(1234567), Move(1, 2), Bitmap(1, 0, 0, 0, 10) }));
  EXPECT_TRUE(a->Equals(*b));
  // Skips 3 time words, 5 header words and 2 move words to reach the fifth word of the bitmap.
  b->Words()[3 + 5 + 2 + 4] = 11; // bitmap duration
  EXPECT_FALSE(a->Equals(*b));
  b->Words()[3 + 5 + 2 + 4] = 10 | 0x7F000000; // bits above 23 do not count
  EXPECT_TRUE(a->Equals(*b));
  b->SetCount(b->Count() - 1);
  EXPECT_FALSE(a->Equals(*b));
}
