#include <gtest/gtest.h>

#include <memory>

#include "convert/ColorPalette256.h"

namespace {

std::unique_ptr<ColorPalette256> NewPalette() { return std::make_unique<ColorPalette256>(); }

} // namespace

TEST(ColorPalette256, StartUpLayout)
{
  const auto palette = NewPalette();
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(palette->Working(i), palette->Base(i)) << i;
  EXPECT_EQ(palette->Brightness(), 256);
  EXPECT_EQ(palette->SchemeCounter(), 0);

  // Base colours, with 33 to 47 replaced by the scheme.
  EXPECT_EQ(palette->Base(0), 0x000000u);
  EXPECT_EQ(palette->Base(7), 0xAAAAAAu);
  EXPECT_EQ(palette->Base(32), 0xC0C0C0u);
  EXPECT_EQ(palette->Base(33), 0x606060u);
  EXPECT_EQ(palette->Base(44), 0xFF7D0Au);
  EXPECT_EQ(palette->Base(47), 0x161616u);
  // Sixteen greys, the cube and the grey ramp.
  EXPECT_EQ(palette->Base(48), 0x000000u);
  EXPECT_EQ(palette->Base(63), 0xF0F0F0u);
  EXPECT_EQ(palette->Base(64), 0x000000u);
  EXPECT_EQ(palette->Base(64 + 25 * 4 + 5 * 2 + 1), 0xFF8040u);
  EXPECT_EQ(palette->Base(188), 0xFFFFFFu);
  EXPECT_EQ(palette->Base(189), 0xBDBDBDu);
  EXPECT_EQ(palette->Base(255), 0xFFFFFFu);

  // The helper tables.
  EXPECT_EQ(palette->ThreeLevel(63), 0);
  EXPECT_EQ(palette->ThreeLevel(64), 1);
  EXPECT_EQ(palette->ThreeLevel(255), 2);
  EXPECT_EQ(palette->FiveLevel(31), 0);
  EXPECT_EQ(palette->FiveLevel(32), 1);
  EXPECT_EQ(palette->FiveLevel(255), 4);
  EXPECT_EQ(palette->CubeIndex(2, 2, 2), 126);
  EXPECT_EQ(palette->CubeIndex(4, 4, 4), 188);
  EXPECT_EQ(palette->CubeIndex(5, 0, 0), 0);
  EXPECT_EQ(palette->GreyIndex(0), 48);
  EXPECT_EQ(palette->GreyIndex(7), 48);
  EXPECT_EQ(palette->GreyIndex(8), 49);
  EXPECT_EQ(palette->GreyIndex(247), 63);
  EXPECT_EQ(palette->GreyIndex(248), 15);
  EXPECT_EQ(palette->GreyIndex(255), 15);

  // Slots: listed ones and the default.
  const ColorPalette256::Slot& s9 = palette->GetSlot(9);
  EXPECT_EQ(s9.color, 0);
  EXPECT_EQ(s9.highlightBackground, 42);
  EXPECT_EQ(palette->GetSlot(49).color, 32);
  EXPECT_EQ(palette->GetSlot(63).background, 46);
  for (int slot : { 0, 1, 17, 66 }) {
    const ColorPalette256::Slot& s = palette->GetSlot(slot);
    EXPECT_EQ(s.color, 15);
    EXPECT_EQ(s.background, 0);
    EXPECT_EQ(s.highlightColor, 15);
    EXPECT_EQ(s.highlightBackground, 19) << slot;
  }
}

TEST(ColorPalette256, ContrastMap)
{
  const auto palette = NewPalette();
  EXPECT_EQ(palette->Contrast(64), 126); // cube black to the middle grey of the cube
  EXPECT_EQ(palette->Contrast(126), 64 + 25 * 4 + 5 * 4 + 4);
  EXPECT_EQ(palette->Contrast(48), 56);  // grey 0 to grey 8
  EXPECT_EQ(palette->Contrast(56), 15);  // beyond the greys: white
  EXPECT_EQ(palette->Contrast(57), 48);
  EXPECT_EQ(palette->Contrast(4), 12);   // the fixed pairs
  EXPECT_EQ(palette->Contrast(19), 32);
  EXPECT_EQ(palette->Contrast(15), 42);
  EXPECT_EQ(palette->Contrast(44), 15);  // slot 28's highlighted colour
  EXPECT_EQ(palette->Contrast(37), 40);  // a slot background: slot 18's highlighted background
  EXPECT_EQ(palette->Contrast(200), 200); // the grey ramp keeps itself
}

TEST(ColorPalette256, BrightnessScalesTheWorkingPalette)
{
  auto palette = NewPalette();
  const ColorPalette256::Entry orange { 200, 0xFF8000 };
  palette->SetEntries(1, &orange);
  EXPECT_EQ(palette->Base(200), 0xFF8000u);
  EXPECT_EQ(palette->Working(200), 0xFF8000u);

  palette->SetBrightness(128);
  palette->UpdateWorking(0, 256);
  EXPECT_EQ(palette->Working(200), 0x7F4000u);
  EXPECT_EQ(palette->Working(188), 0x7F7F7Fu);
  EXPECT_EQ(palette->Base(200), 0xFF8000u);

  // SetEntries refreshes from the lowest to the highest index given, at the brightness now set,
  // and skips indices outside the palette.
  const ColorPalette256::Entry entries[] = { { 10, 0x808080 }, { 300, 0xFFFFFF }, { 5, 0x404040 } };
  palette->SetEntries(3, entries);
  EXPECT_EQ(palette->Working(5), 0x202020u);
  EXPECT_EQ(palette->Working(10), 0x404040u);
  EXPECT_EQ(palette->Working(7), 0x555555u); // inside the range: refreshed too

  // A range beyond the palette is clipped.
  palette->SetBrightness(256);
  palette->UpdateWorking(250, 100);
  EXPECT_EQ(palette->Working(255), 0xFFFFFFu);
  palette->UpdateWorking(-5, 10);
  EXPECT_EQ(palette->Working(0), palette->Base(0));
}
