/*
 * Keeps a picture's points in a growable array and runs the colour operations over them through
 * ForEachColor. Both constructors start with Init, which sizes the array and resets the info. The
 * loops and accessors use m_count and m_first rather than the array, so every resize must be
 * followed by Refresh.
 */
#include "convert/LPic.h"

#include <functional>

LPic::LPic(int growth) { Init(0, growth); }

LPic::LPic(const LPic& source, int growth)
{
  Init(0, growth);
  Assign(source);
}

LPic::~LPic() = default;

void LPic::Refresh()
{
  // The count is what the array really holds, not what was asked for, so loops stay in range after
  // a failed resize.
  m_count = m_points.GetSize();
  m_first = m_count > 0 ? m_points.Data() : nullptr;
}

bool LPic::Init(int count, int growth)
{
  m_points.SetGrowthAndSize(count, growth);
  Refresh();
  m_info[0] = 0;
  ResetInfo();
  return m_count == count;
}

void LPic::ResetInfo()
{
  m_info[1] = -1;
  m_info[2] = -1;
  m_info[3] = 0;
  m_info[4] = 0;
  m_info6 = -1.0;
}

LPic& LPic::Assign(const LPic& source)
{
  if (&source == this)
    return *this;
  // The info is taken over before the resize and stays the source's even if the resize fails.
  for (int i = 0; i < 5; ++i)
    m_info[i] = source.m_info[i];
  m_info6 = source.m_info6;
  m_points.SetSize(source.m_count);
  Refresh();
  // If the array is stuck at 10 points, a source of 25 fills those 10, while a source of 4 leaves
  // points 5 to 10 as they were.
  const int n = m_count < source.m_count ? m_count : source.m_count;
  if (n <= 0)
    return *this;
  // Copied backwards when the destination lies above the source, so overlapping ranges copy
  // as they stood.
  if (std::less<const LPicPoint*>()(source.m_first, m_first))
    AMemOps<LPicPoint>::CopyBackward(source.m_first, m_first, n);
  else
    AMemOps<LPicPoint>::CopyForward(source.m_first, m_first, n);
  return *this;
}

// A number outside 1 to 5 gives 0, which looks the same as a stored 0.
std::int32_t LPic::GetInfo(int number) const { return number >= 1 && number <= 5 ? m_info[number - 1] : 0; }

void LPic::SetInfo(int number, std::int32_t value)
{
  if (number >= 1 && number <= 5)
    m_info[number - 1] = value;
}

// Replaces the whole colour record, so each point's palette index is overwritten too.
void LPic::SetColor(const LPicColor& color)
{
  ForEachColor([&](LPicColor& c) { c = color; });
}

void LPic::SetWhite() { SetColor(LPicColor(255, 255, 255, 0)); }

void LPic::Threshold(int level)
{
  ForEachColor([=](LPicColor& c) { c.Threshold(level); });
}

void LPic::MapPalette64ByHue(bool apply, bool keepBrightness, bool keepSaturation)
{
  ForEachColor([=](LPicColor& c) { c.MapPalette64ByHue(apply, keepBrightness, keepSaturation); });
}

void LPic::QuantiseHue(bool apply)
{
  ForEachColor([=](LPicColor& c) { c.QuantiseHue(apply); });
}

void LPic::MapPalette64(int mode, bool apply)
{
  ForEachColor([=](LPicColor& c) { c.MapPalette64(mode, apply); });
}

void LPic::MapPalette256(bool apply)
{
  ForEachColor([=](LPicColor& c) { c.MapPalette256(apply); });
}

void LPic::MapThirdPaletteByHue(bool apply, bool keepBrightness, bool keepSaturation)
{
  ForEachColor([=](LPicColor& c) { c.MapThirdPaletteByHue(apply, keepBrightness, keepSaturation); });
}

void LPic::MapThirdPalette(bool apply)
{
  ForEachColor([=](LPicColor& c) { c.MapThirdPalette(apply); });
}
