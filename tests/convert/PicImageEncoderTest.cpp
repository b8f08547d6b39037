/*
 * Checks that encoding an LPic into an LDspImage gives the same words as encoding a plain array of
 * LDspEncodePoint. One table of source points is turned into both forms, by MakePicture and
 * AsEncodePoint, and both are encoded with the same arguments and compared word by word. A second
 * test checks that encoding an empty picture clears an image already in use.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "convert/LPic.h"
#include "convert/PicImageEncoder.h"
#include "showfile/LDspImage.h"

namespace {

// Components and index are plain ints so that the table can hold values outside the range of a
// byte.
struct Source {
  double x, y;
  int r, g, b, index;
  bool blanked, immediate, ramped;
};

// Points that exercise every kind of word: moves, colour changes, holds, blanking and both
// blanking modes, a colour index above 63 and components outside 0 to 255.
const Source kSources[] = {
  { -1.5, 0.0, 255, 0, 0, 4, true, false, false },
  { -0.5, 0.25, 255, 0, 0, 4, false, false, true },
  { -0.5, 0.25, 255, 0, 0, 4, false, false, false },
  { -0.5, 0.25, 0, 255, 0, 8 + 64, false, true, false },
  { 0.5, 0.75, 300, -20, 128, 70, false, false, true },
  { 0.5, 0.75, 300, -20, 128, 70, false, false, false },
  { 2.0, -2.0, 0, 0, 0, 0, true, true, false },
};

// Does by hand the limiting that the picture's route must match: 300 becomes 255, -20 becomes 0,
// and the index keeps its low six bits, so 72 becomes 8 and 70 becomes 6.
LDspEncodePoint AsEncodePoint(const Source& s)
{
  LDspEncodePoint p;
  p.x = s.x;
  p.y = s.y;
  p.red = std::uint8_t(s.r < 0 ? 0 : s.r > 255 ? 255 : s.r);
  p.green = std::uint8_t(s.g < 0 ? 0 : s.g > 255 ? 255 : s.g);
  p.blue = std::uint8_t(s.b < 0 ? 0 : s.b > 255 ? 255 : s.b);
  p.colourIndex = std::uint8_t(s.index & 0x3F);
  p.blanked = s.blanked;
  p.immediateBlanking = s.immediate;
  p.rampedBlanking = s.ramped;
  return p;
}

void MakePicture(LPic& pic)
{
  const int count = int(sizeof(kSources) / sizeof(kSources[0]));
  ASSERT_TRUE(pic.Init(count, 0));
  for (int i = 0; i < count; ++i) {
    const Source& s = kSources[i];
    LPicPoint& p = pic.GetPoints()[i];
    // The raw components and index go in unlimited, which puts the limiting on the picture's side
    // to the test. The blanking modes are assigned after Set because Set returns them to 0.
    p.Set(s.x, s.y, 0.0, LPicColor(s.r, s.g, s.b, s.index), s.blanked ? 1 : 0, 0, 0);
    p.immediateBlanking = s.immediate ? 1 : 0;
    p.rampedBlanking = s.ramped ? 1 : 0;
  }
}

} // namespace

// A picture and the equivalent point array give the same words, with and without ramps.
TEST(PicImageEncoder, PictureAndPointArrayGiveTheSameWords)
{
  LPic pic;
  MakePicture(pic);
  std::vector<LDspEncodePoint> points;
  for (const Source& s : kSources)
    points.push_back(AsEncodePoint(s));

  // No ramp, the first value alone, and both values set.
  const float ramps[][2] = { { 0.0f, 0.0f }, { 0.5f, 0.0f }, { 0.1f, 0.9f } };
  for (const auto& ramp : ramps) {
    auto fromPicture = std::make_unique<LDspImage>();
    auto fromArray = std::make_unique<LDspImage>();
    EncodePoints(*fromPicture, pic, 48 * 1000, 30000.0f, 3, ramp[0], ramp[1], 1, 2);
    fromArray->EncodePoints(points.data(), int(points.size()), 48 * 1000, 30000.0f, 3, ramp[0], ramp[1], 1, 2);
    // Guards against two empty images passing as equal; the next assertion keeps the loop within
    // both word arrays.
    ASSERT_GT(fromArray->Count(), 6);
    ASSERT_EQ(fromPicture->Count(), fromArray->Count()) << ramp[0];
    for (int i = 0; i < fromArray->Count(); ++i)
      EXPECT_EQ(fromPicture->Words()[i], fromArray->Words()[i]) << "ramp " << ramp[0] << " word " << i;
  }
}

TEST(PicImageEncoder, EmptyPictureEmptiesTheImage)
{
  LPic pic;
  MakePicture(pic);
  auto image = std::make_unique<LDspImage>();
  EncodePoints(*image, pic, 0, 30000.0f, 0, 0.0f, 0.0f, 0, 0);
  // The image must hold words first, or the count of 0 below would not show that the empty picture
  // cleared it.
  ASSERT_GT(image->Count(), 0);
  LPic empty;
  EncodePoints(*image, empty, 0, 30000.0f, 0, 0.0f, 0.0f, 0, 0);
  EXPECT_EQ(image->Count(), 0);
}
