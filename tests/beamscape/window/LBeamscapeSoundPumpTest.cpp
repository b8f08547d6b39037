// The sound pump's state: block sizes, the loop of a single show on the player's time line, and
// what each reset drops and keeps.

#include "beamscape/window/LBeamscapeSoundPump.h"

#include <gtest/gtest.h>

TEST(LBeamscapeSoundPump, BlocksAreAFifthOfASecondInWholeFramesAndAtMostTheBuffer)
{
  struct Case {
    std::int32_t rate, frame;
    int size;
  };
  const Case cases[] = {
    { 44100, 4, 35280 }, { 48000, 4, 38400 }, { 96000, 4, 38400 }, { 44100, 6, 38400 },
    { 22050, 3, 13230 }, { 22050, 1, 4410 }, { 0, 4, 0 }, { 44100, 0, 0 },
  };
  LBeamscapeSoundPump pump;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.frame) + " bytes");
    pump.SetBlockSize(c.rate, c.frame);
    EXPECT_EQ(pump.BlockSize(), c.size);
  }

  ASSERT_TRUE(pump.AllocBuffer());
  EXPECT_TRUE(pump.IsEmpty());
  char* block = pump.NewBlock();
  block[0] = 7;
  pump.Filled(100);
  pump.Sent(60);
  EXPECT_EQ(pump.UnsentBytes(), 40);
  EXPECT_EQ(pump.Unsent(), block + 60);
  pump.Sent(40);
  EXPECT_TRUE(pump.IsEmpty());
}

TEST(LBeamscapeSoundPump, ALoopMapsThePlayersSamplesAndIsHeardOncePerPass)
{
  LBeamscapeSoundPump pump;
  EXPECT_EQ(pump.SampleAt(5000), 5000);
  EXPECT_FALSE(pump.Hear(5000));
  // From the player's sample 1000 on, the show's samples 50 .. 349 again and again.
  pump.BeginLoop(1000, 50, 300);
  const std::pair<std::int64_t, std::int64_t> samples[] = { { 999, 999 }, { 1000, 50 }, { 1299, 349 }, { 1300, 50 },
                                                           { 1650, 100 } };
  for (const auto& [player, show] : samples)
    EXPECT_EQ(pump.SampleAt(player), show) << player;

  EXPECT_FALSE(pump.Hear(999));
  EXPECT_TRUE(pump.Hear(1000));
  EXPECT_FALSE(pump.Hear(1200));
  EXPECT_TRUE(pump.TakeLoopHeard());
  EXPECT_FALSE(pump.TakeLoopHeard());
  EXPECT_TRUE(pump.Hear(1950)); // two passes on at once
  EXPECT_EQ(pump.LoopsHeard(), 4);
}

TEST(LBeamscapeSoundPump, EachResetDropsItsOwnPart)
{
  // What each reset leaves: the block, the loop, the watch, a loop heard but not told, the block
  // size and a start due.
  struct Left {
    bool block, loop, watching, loopHeard, size, startDue;
  };
  struct Case {
    const char* what;
    void (LBeamscapeSoundPump::*reset)();
    Left left;
  };
  const Case cases[] = {
    { "a new time line", &LBeamscapeSoundPump::Reposition, { false, false, false, true, true, true } },
    { "the show closed", &LBeamscapeSoundPump::CloseShow, { false, false, false, false, true, true } },
    { "the player gone", &LBeamscapeSoundPump::Stop, { false, false, false, false, false, false } },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LBeamscapeSoundPump pump;
    ASSERT_TRUE(pump.AllocBuffer());
    pump.SetBlockSize(44100, 4);
    pump.NewBlock();
    pump.Filled(400);
    pump.BeginLoop(1000, 0, 300);
    pump.Hear(1000);
    pump.Watch(123, 1000, 4000);
    pump.SetStartDue(true);

    (pump.*c.reset)();
    EXPECT_EQ(!pump.IsEmpty(), c.left.block);
    EXPECT_EQ(pump.IsLoopWritten(), c.left.loop);
    EXPECT_EQ(pump.SampleAt(1000), c.left.loop ? 0 : 1000);
    EXPECT_EQ(pump.IsWatching(), c.left.watching);
    EXPECT_EQ(pump.TakeLoopHeard(), c.left.loopHeard);
    EXPECT_EQ(pump.BlockSize() != 0, c.left.size);
    EXPECT_EQ(pump.IsStartDue(), c.left.startDue);
  }
}
