#pragma once
// What the picture targets do with a decoded picture: what the player and the dialogs do with
// one (a 32-bit copy and a scaled copy). Pictures of more than a million pixels are left there,
// as the work grows with the size the header states, not with the input.

#include <cstdint>

#include "media/image/LRasterImage.h"
#include "system/modules/hmem/LHMemPtr.h"

// The largest picture the targets decode. A reader's work grows with the size the header
// states whatever the input, so a few bytes would keep it busy for seconds (filling a gigabyte,
// say); the targets leave out inputs whose header states more.
constexpr std::int64_t kFuzzMaxPixels = 1000000;

inline void FuzzUsePicture(const LHMemPtr& picture)
{
  if (picture.IsNull())
    return;
  const LRasterImage* image = picture.As<LRasterImage>();
  if (std::int64_t(image->Width()) * image->Height() > kFuzzMaxPixels)
    return;
  LHMemPtr converted = image->ConvertTo32Bit();
  LHMemPtr scaled = image->Scale(image->Width() / 2 + 1, image->Height() / 3 + 1);
}
