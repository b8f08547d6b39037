// The test program's entry: it takes a snapshot of the conversion globals first thing, as the
// program's own start-up does, then runs the tests (one of which checks the snapshot).

#include <gtest/gtest.h>

#include "convert/ColorPalette256.h"
#include "convert/ConvertGlobals.h"
#include "convert/LCvtPars.h"
#include "convert/LCvtParsDependencyChecker.h"
#include "tests/convert/ConvertTestSupport.h"

ConvertStartupSnapshot StartupSnapshot;

namespace {

void TakeSnapshot()
{
  ConvertStartupSnapshot& s = StartupSnapshot;
  s.constructed = convert_globals_constructed();
  // The lookup tests fill these caches on first use, so they can be seen empty only before the
  // tests run.
  s.cachesEmpty = !DspLookupCache64Refined.Get() && !DspLookupCache64.Get() && !DspLookupCache256.Get() && !DspLookupCacheThird.Get();
  const ColorPalette256& palette = display_palette();
  // One sample from each of the working colours, the contrast map and the slots.
  s.paletteBuilt = palette.Working(44) == 0xFF7D0A && palette.Contrast(64) == 126 && palette.GetSlot(9).highlightBackground == 42;
  const LCvtPars& pars = cvt_global_pars();
  s.globalParsAtDefaults = pars.GetInt(84) == 32 && pars.GetText(337) == "morVask" && pars.GetDouble(141) == 0.003;
  s.checkerActive = cvt_dependency_checker().IsActive();
  // Numbers without a handler are skipped, so the count reaches kCvtOptionCount only if each one
  // has a handler.
  for (int n = 0; n < kCvtOptionCount; ++n)
    if (cvt_option_handler(n))
      ++s.optionHandlers;
  // A block counts only if it exists and is still null inside; the pointer test comes first
  // because IsNull is called through it.
  for (int i = 0; i < kCvtSharedBlockCount; ++i)
    if (cvt_shared_block(i) && cvt_shared_block(i)->IsNull())
      ++s.emptySharedBlocks;
}

} // namespace

TEST(ConvertStartup, GlobalsExistWhenMainStarts)
{
  EXPECT_TRUE(StartupSnapshot.constructed);
  EXPECT_TRUE(StartupSnapshot.cachesEmpty);
  EXPECT_TRUE(StartupSnapshot.paletteBuilt);
  EXPECT_TRUE(StartupSnapshot.globalParsAtDefaults);
  EXPECT_TRUE(StartupSnapshot.checkerActive);
  EXPECT_EQ(StartupSnapshot.optionHandlers, kCvtOptionCount);
  EXPECT_EQ(StartupSnapshot.emptySharedBlocks, kCvtSharedBlockCount);
}

int main(int argc, char** argv)
{
  // Has to precede RUN_ALL_TESTS: the tests build lookup caches and change global options, which
  // would spoil what the snapshot records.
  TakeSnapshot();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
