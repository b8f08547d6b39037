/*
 * Copies a picture's points into encoder records held in a block local to the call, then passes
 * them to the image's point-array form with the timing arguments unchanged.
 */
#include "convert/PicImageEncoder.h"

#include "convert/ColorModels.h"
#include "convert/LPic.h"
#include "showfile/LDspImage.h"
#include "system/defines/amem/AMem.h"

namespace {

constexpr std::int32_t kColourIndexBits = 0x3F;

} // namespace

void EncodePoints(LDspImage& image, const LPic& picture, std::int64_t timeUs, float scanRate, int colourDelay, float rampUp,
                  float rampDown, int ch, int subCh)
{
  const int count = picture.GetCount();
  const LPicPoint* points = picture.GetPoints();
  AMem<LDspEncodePoint> block;
  // No points and a failed allocation both end as null, so one branch clears the image of its
  // earlier words.
  LDspEncodePoint* encoded = count > 0 && points ? block.Alloc(count) : nullptr;
  if (!encoded) {
    image.Clear();
    return;
  }
  for (int i = 0; i < count; ++i) {
    const LPicPoint& p = points[i];
    LDspEncodePoint& e = encoded[i];
    e.x = p.x;
    e.y = p.y;
    e.red = ClampComponent(p.color.Red());
    e.green = ClampComponent(p.color.Green());
    e.blue = ClampComponent(p.color.Blue());
    // Indices above 63 wrap round: 70 becomes 6.
    e.colourIndex = std::uint8_t(p.color.Index() & kColourIndexBits);
    e.blanked = p.flag1 != 0;
    e.immediateBlanking = p.immediateBlanking != 0;
    e.rampedBlanking = p.rampedBlanking != 0;
  }
  image.EncodePoints(encoded, count, timeUs, scanRate, colourDelay, rampUp, rampDown, ch, subCh);
}
