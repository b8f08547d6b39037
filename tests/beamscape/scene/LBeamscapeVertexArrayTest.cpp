// The vertex list's room: kept from use to use, given back when it stays well below use.

#include "beamscape/scene/LBeamscapeVertexArray.h"

#include <gtest/gtest.h>

namespace {

// One use: n vertices, then the Clear that ends it.
void Use(LBeamscapeVertexArray& list, int n)
{
  ASSERT_NE(list.Extend(n), nullptr);
  list.Clear();
}

TEST(LBeamscapeVertexArray, ARoomWellAboveAHundredUsesIsHalvedAndOneTheyFillIsKept)
{
  constexpr int kHeavy = 300000; // a heavy image's list: a room of 2^19
  constexpr int kUses = LBeamscapeVertexArray::kShrinkUses;
  struct Case {
    const char* what;
    int light;   // the most vertices of the uses after the heavy one
    int room;    // the room after kUses of them
  };
  const Case cases[] = {
    // Not below the room that is always kept.
    { "light images after a heavy one", 10000, LBeamscapeVertexArray::kKeptCapacity },
    { "lighter images that fill over a quarter of the room", 140000, 1 << 19 },
    // The room of 2^19 is halved to 2^17, at least twice 60,000.
    { "images a fifth as large", 60000, 1 << 17 },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LBeamscapeVertexArray list;
    Use(list, kHeavy);
    ASSERT_EQ(list.Capacity(), 1 << 19);
    // The hundred uses with the heavy one keep the room; so do 99 of the next hundred.
    for (int i = 1; i < 2 * kUses - 1; ++i)
      Use(list, c.light);
    EXPECT_EQ(list.Capacity(), 1 << 19) << "weighed only every hundred uses";
    Use(list, c.light);
    EXPECT_EQ(list.Capacity(), c.room);
    EXPECT_EQ(list.Count(), 0);
    // The list fills as before.
    LBeamscapeVertex* v = list.Extend(kHeavy);
    ASSERT_NE(v, nullptr);
    v[kHeavy - 1].x = 1.0f;
    EXPECT_EQ(list.Count(), kHeavy);
    EXPECT_EQ(list.Data()[kHeavy - 1].x, 1.0f);
  }

  // A small list keeps its room whatever it holds.
  LBeamscapeVertexArray small;
  Use(small, LBeamscapeVertexArray::kKeptCapacity);
  for (int i = 0; i < 2 * kUses; ++i)
    Use(small, 1);
  EXPECT_EQ(small.Capacity(), LBeamscapeVertexArray::kKeptCapacity);
}

TEST(LBeamscapeVertexArray, GrowingKeepsTheVerticesAndTakesTheWholeRoomAtOnce)
{
  LBeamscapeVertexArray list;
  // A light image's vertices, one by one, then a heavy image's many at once: the room doubles
  // to what they need in one step and the first vertices are where they were.
  for (int i = 0; i < 1500; ++i)
    list.Append({ float(i), 0, 0, 0, 0, 0, 0, 0, 0 });
  EXPECT_EQ(list.Capacity(), 2048);
  LBeamscapeVertex* v = list.Extend(300000);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v, list.Data() + 1500);
  v[299999].y = 2.0f;
  EXPECT_EQ(list.Capacity(), 1 << 19);
  EXPECT_EQ(list.Count(), 301500);
  bool kept = true;
  for (int i = 0; i < 1500; ++i)
    kept = kept && list.Data()[i].x == float(i);
  EXPECT_TRUE(kept);
  EXPECT_EQ(list.Data()[301499].y, 2.0f);

  // A list longer than any picture is refused before anything is allocated: the room stays and
  // the list is marked incomplete until the next use.
  EXPECT_EQ(list.Extend(1 << 28), nullptr);
  EXPECT_TRUE(list.Failed());
  EXPECT_FALSE(list.Drawable());
  EXPECT_EQ(list.Capacity(), 1 << 19);
  EXPECT_EQ(list.Count(), 301500);
  list.Clear();
  EXPECT_FALSE(list.Failed());
  EXPECT_NE(list.Extend(10), nullptr);
}

} // namespace
