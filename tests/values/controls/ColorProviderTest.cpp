#include <gtest/gtest.h>

#include "values/controls/LGlobalOverridesForControls.h"

namespace {

TEST(ColorProvider, Placeholder) { EXPECT_EQ(GetGlobalOverridesForControls().GetColor(15), RGB(255, 255, 255)); }

} // namespace
