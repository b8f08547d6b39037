#include "beamscape/params/LCurrentOBPPars.h"

#include <gtest/gtest.h>

#include "tests/beamscape/params/ParamsTestSupport.h"
#include "values/messages/LValueTransaction.h"
#include "values/values/LValueHandlerBiRef.h"

namespace {

using LCurrentOBPParsTest = ParamsTest;

} // namespace

TEST_F(LCurrentOBPParsTest, FollowsCommittedChanges)
{
  LCurrentOBPPars cache;
  // Committed before the first read: the first read sees it.
  LBeamscapePars early;
  early.o_graphics_passes = 3;
  early.SendToHandlers(kBeamscapeMaskAll);
  const LBeamscapePars& current = cache.Get();
  EXPECT_EQ(&cache.Get(), &current);
  EXPECT_EQ(current.o_graphics_passes, 3);
  EXPECT_TRUE(BeamscapeParsRegistered);

  // A control's change by path, committed.
  {
    LValueHandlerBiRef ref;
    ASSERT_TRUE(ref.Bind("Beamscape.fog.dir", nullptr));
    ref.SetDouble(VALUE_MSG_QUIET | VALUE_MSG_INTERACTIVE, 45.0, VALUE_ATTR_VALUE);
  }
  EXPECT_EQ(current.o_fog_dir, 45.0f);
  // A whole record pushed in one transaction.
  LBeamscapePars pushed;
  pushed.o_bg3_filename = "end.png";
  pushed.o_fog_acos = true;
  pushed.SendToHandlers(kBeamscapeMaskAll);
  EXPECT_EQ(Str(current.o_bg3_filename), "end.png");
  EXPECT_TRUE(current.o_fog_acos);
  EXPECT_EQ(current.o_fog_dir, -70.0f);
}

TEST_F(LCurrentOBPParsTest, DiscardedTransactionLeavesTheRecord)
{
  LCurrentOBPPars cache;
  const LBeamscapePars& current = cache.Get();
  {
    LValueTransaction transaction(kBeamscapeChangeFlags);
    LBeamscapePars p;
    p.o_fog_mul = 5.0f;
    p.SendToHandlers(kBeamscapeMaskAll);
    // A loud request that fails the transaction: everything in it is dropped.
    LValueHandlerBiRef ref;
    ASSERT_TRUE(ref.Bind("Beamscape.graphics.force", nullptr));
    ref.SetInt(VALUE_MSG_INTERACTIVE, 99, VALUE_ATTR_VALUE);
  }
  EXPECT_EQ(current.o_fog_mul, 1.4f);
  EXPECT_FLOAT_EQ(float(LiveValue("o_fog_mul")->GetDouble(VALUE_ATTR_VALUE)), 1.4f);
}

TEST_F(LCurrentOBPParsTest, LaterReadsDoNotTouchTheHandlers)
{
  LCurrentOBPPars cache;
  const LBeamscapePars& first = cache.Get();
  // Inside an open transaction the handlers' values are pending; a second Get does not read
  // them, so the record keeps the committed values.
  LValueTransaction transaction(kBeamscapeChangeFlags);
  LBeamscapePars p;
  p.o_fakt = 7.0f;
  p.SendToHandlers(kBeamscapeMaskAll);
  EXPECT_EQ(&cache.Get(), &first);
  EXPECT_EQ(first.o_fakt, 0.0f);
  transaction.Release();
  EXPECT_EQ(first.o_fakt, 7.0f);
}
