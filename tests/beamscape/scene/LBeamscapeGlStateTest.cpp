// The GL state's text of the driver's extensions.

#include "beamscape/scene/LBeamscapeGlState.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(LBeamscapeGlText, ExtensionsAreWrappedAtEightyCharacters)
{
  const std::string a(40, 'a'), b(39, 'b'), c(10, 'c'), d(90, 'd');
  // Doubled and trailing spaces make empty pieces, which are dropped.
  const std::string list = a + " " + b + "  " + c + " " + d + " " + c + " ";
  const std::string text = LBeamscapeGlState::WrapExtensionText(list.c_str()).CStr();
  EXPECT_EQ(text, a + " " + b + "\r" + c + "\r" + d + "\r" + c); // 40 + 1 + 39 = 80 still fits
  EXPECT_EQ(std::string(LBeamscapeGlState::WrapExtensionText("").CStr()), "");
  EXPECT_EQ(std::string(LBeamscapeGlState::WrapExtensionText(nullptr).CStr()), "");
}

} // namespace
