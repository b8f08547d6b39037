/*
 * Tests the picture LPic, an array of LPicPoint records with a few info values beside it, and the
 * point record itself. Fill builds pictures whose points all differ, and SamePoint compares two
 * points member by member, so a lost or misplaced point shows after a copy. The tests follow a
 * picture through Init, ResetInfo, Assign and the colour operations, and look at the array's
 * address where it matters whether storage was kept, replaced or shared.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "convert/LPic.h"

namespace {

// A picture of count points along a line, each with its own colour and attributes.
void Fill(LPic& pic, int count)
{
  // A failed assertion here leaves only this helper, not the test that called it. With count 0
  // Init succeeds, the loop does not run and the picture has info values but no points.
  ASSERT_TRUE(pic.Init(count, 4));
  for (int i = 0; i < count; ++i) {
    LPicPoint& p = pic.GetPoints()[i];
    p.Set(i * 0.1, -i * 0.1, 0.5, LPicColor(10 * i, 20, 30 + i, i), std::uint8_t(i & 1), 100 + i, 7);
    p.reserved1[3] = 1000 + i; // travels with the point
  }
  // Must come after Init, which resets the info values, entry 1 included. Entries 3 and 4 are left
  // at their defaults.
  pic.SetInfo(1, 11);
  pic.SetInfo(2, 22);
  pic.SetInfo(5, 55);
  pic.SetInfo6(6.5);
}

// Field by field: the record has padding, whose bytes a copy need not carry.
bool SamePoint(const LPicPoint& a, const LPicPoint& b)
{
  // Compares the bytes of one member, which works for arrays as well as doubles, since the
  // references keep the array type and sizeof covers all elements. It is stricter than == for
  // doubles: 0.0 and -0.0 count as different.
  auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof(x)) == 0; };
  return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z) && a.color == b.color && a.attribute == b.attribute && a.flag1 == b.flag1
         && a.flag2 == b.flag2 && same(a.attributes1, b.attributes1) && a.reserved0 == b.reserved0 && a.attribute2 == b.attribute2
         && same(a.reserved1, b.reserved1) && a.attribute3 == b.attribute3 && a.reserved2 == b.reserved2
         && a.immediateBlanking == b.immediateBlanking && a.rampedBlanking == b.rampedBlanking && same(a.attributes4, b.attributes4)
         && a.reserved3 == b.reserved3 && same(a.extra, b.extra);
}

} // namespace

TEST(LPicPoint, DefaultsAndSet)
{
  const LPicPoint p;
  EXPECT_EQ(p.x, 0.0);
  EXPECT_EQ(p.y, 0.0);
  EXPECT_EQ(p.z, 0.0);
  EXPECT_EQ(p.color, LPicColor(255, 255, 255, 0));
  EXPECT_EQ(p.attribute, 0);
  EXPECT_EQ(p.flag1, 0);
  EXPECT_EQ(p.flag2, 0);
  EXPECT_EQ(p.attribute2, 3840);
  EXPECT_EQ(p.immediateBlanking, 0);
  EXPECT_EQ(p.rampedBlanking, 0);

  LPicPoint q;
  // These fields are moved off their defaults first, so that the checks after Set can tell a reset
  // from a field that was never touched.
  q.attributes1[1] = 5;
  q.attribute2 = 1;
  q.immediateBlanking = 1;
  q.extra[0] = 2.0;
  q.reserved3 = 9;
  // The last three arguments go to flag1, attribute and flag2, in that order.
  q.Set(0.25, -0.5, 1.0, LPicColor(1, 2, 3, 4), 1, 77, 2);
  EXPECT_EQ(q.x, 0.25);
  EXPECT_EQ(q.y, -0.5);
  EXPECT_EQ(q.color, LPicColor(1, 2, 3, 4));
  EXPECT_EQ(q.flag1, 1);
  EXPECT_EQ(q.attribute, 77);
  EXPECT_EQ(q.flag2, 2);
  // The initialised fields return to their defaults; the others keep what they held.
  EXPECT_EQ(q.attributes1[1], 0);
  EXPECT_EQ(q.attribute2, 3840);
  EXPECT_EQ(q.immediateBlanking, 0);
  EXPECT_EQ(q.extra[0], 0.0);
  EXPECT_EQ(q.reserved3, 9);
}

TEST(LPic, InitResizesAndResetsInfo)
{
  LPic pic;
  EXPECT_EQ(pic.GetCount(), 0);
  EXPECT_EQ(pic.GetPoints(), nullptr);
  EXPECT_EQ(pic.GetInfo(1), 0);
  EXPECT_EQ(pic.GetInfo(2), -1);
  EXPECT_EQ(pic.GetInfo(3), -1);
  EXPECT_EQ(pic.GetInfo(4), 0);
  EXPECT_EQ(pic.GetInfo(5), 0);
  EXPECT_EQ(pic.GetInfo6(), -1.0);

  Fill(pic, 5);
  EXPECT_EQ(pic.GetCount(), 5);
  EXPECT_EQ(pic.GetPoints(), pic.GetArray().Data());
  EXPECT_EQ(pic.GetArray().GetGrowth(), 4);

  // Fill leaves entry 3 at -1, so it is set here to make its reset visible.
  pic.SetInfo(3, 3);
  pic.ResetInfo();
  EXPECT_EQ(pic.GetInfo(1), 11); // info 1 is not touched
  EXPECT_EQ(pic.GetInfo(2), -1);
  EXPECT_EQ(pic.GetInfo(3), -1);
  EXPECT_EQ(pic.GetInfo(5), 0);
  EXPECT_EQ(pic.GetInfo6(), -1.0);

  // Init(0, g) frees the array.
  EXPECT_TRUE(pic.Init(0, 8));
  EXPECT_EQ(pic.GetCount(), 0);
  EXPECT_EQ(pic.GetPoints(), nullptr);
  EXPECT_EQ(pic.GetArray().GetCapacity(), 0);
  // Init clears entry 1 too, which ResetInfo leaves alone.
  EXPECT_EQ(pic.GetInfo(1), 0);
  // A negative count is refused with false, and the picture stays empty.
  EXPECT_FALSE(pic.Init(-3, 0));
  EXPECT_EQ(pic.GetCount(), 0);
}

TEST(LPic, AssignCopiesInfoAndEveryPoint)
{
  LPic source;
  Fill(source, 7);
  // The destination starts empty, smaller than, equal to and larger than the source's 7 points, so
  // the array has to grow, keep its size and shrink.
  for (int destinationSize : { 0, 3, 7, 20 }) {
    LPic copy;
    Fill(copy, destinationSize);
    copy.Assign(source);
    ASSERT_EQ(copy.GetCount(), 7) << destinationSize;
    EXPECT_EQ(copy.GetInfo(1), 11);
    EXPECT_EQ(copy.GetInfo(2), 22);
    EXPECT_EQ(copy.GetInfo(3), -1);
    EXPECT_EQ(copy.GetInfo(5), 55);
    EXPECT_EQ(copy.GetInfo6(), 6.5);
    // The copy must own its points; a shared array would tie the two pictures together.
    EXPECT_NE(copy.GetPoints(), source.GetPoints());
    for (int i = 0; i < 7; ++i)
      EXPECT_TRUE(SamePoint(copy.GetPoints()[i], source.GetPoints()[i])) << destinationSize << " point " << i;
  }

  // The copying constructor gives the same, in an array with its own growth.
  LPic constructed(source, 16);
  ASSERT_EQ(constructed.GetCount(), 7);
  // The source was filled with growth 4, so 16 can only come from the constructor's argument.
  EXPECT_EQ(constructed.GetArray().GetGrowth(), 16);
  EXPECT_EQ(constructed.GetInfo(2), 22);
  EXPECT_TRUE(SamePoint(constructed.GetPoints()[6], source.GetPoints()[6]));

  // An empty source empties the picture.
  LPic empty;
  constructed.Assign(empty);
  EXPECT_EQ(constructed.GetCount(), 0);
  EXPECT_EQ(constructed.GetPoints(), nullptr);
  EXPECT_EQ(constructed.GetInfo(1), 0);
}

TEST(LPic, AssignToItselfChangesNothing)
{
  LPic pic;
  Fill(pic, 4);
  LPicPoint* points = pic.GetPoints();
  // Copied by value, since a reference would follow any change to the array and always compare
  // equal. The unchanged address below shows that the points were not freed or moved before being
  // copied onto themselves.
  const LPicPoint third = points[2];
  pic.Assign(pic);
  EXPECT_EQ(pic.GetCount(), 4);
  EXPECT_EQ(pic.GetPoints(), points);
  EXPECT_TRUE(SamePoint(pic.GetPoints()[2], third));
  EXPECT_EQ(pic.GetInfo(1), 11);
}

TEST(LPic, ColourOperationsReachEveryPoint)
{
  LPic empty;
  empty.SetWhite(); // nothing to do, nothing to crash
  EXPECT_EQ(empty.GetCount(), 0);

  LPic pic;
  Fill(pic, 4);
  pic.SetColor(LPicColor(1, 2, 3, 9));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(pic.GetPoints()[i].color, LPicColor(1, 2, 3, 9));
  // Of the components 1, 2 and 3 only the last reaches the threshold of 3, yet all become 255: the
  // point turns white as a whole. Its index 9 is kept.
  pic.Threshold(3);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(pic.GetPoints()[i].color, LPicColor(255, 255, 255, 9));

  pic.GetPoints()[1].color.SetRGB(128, 0, 0);
  pic.GetPoints()[3].color.SetRGB(0, 0, 255);
  // The index is worked out anew from red, green and blue, replacing the 9: white gives 0, (128,
  // 0, 0) gives 36 and (0, 0, 255) gives 12.
  pic.MapPalette64(0, false);
  EXPECT_EQ(pic.GetPoints()[0].color.Index(), 0);
  EXPECT_EQ(pic.GetPoints()[1].color.Index(), 36);
  EXPECT_EQ(pic.GetPoints()[3].color.Index(), 12);
  pic.MapPalette256(true);
  // Mapping to the other palette replaces index 12 with 6 and leaves the colour components as they
  // were.
  EXPECT_EQ(pic.GetPoints()[3].color, LPicColor(0, 0, 255, 6));
  // Unlike Threshold, SetWhite also sets the index to 0.
  pic.SetWhite();
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(pic.GetPoints()[i].color, LPicColor(255, 255, 255, 0));
}
