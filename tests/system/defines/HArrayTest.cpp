/*
 * Checks the growable array HArray and its iterators: how capacity follows size, which inserts and
 * removes are refused, and who keeps a block alive after the array has moved on. Many tests use
 * growth 0, which makes each size change reallocate, so stale iterators and references into the
 * old block are met at once. Tracked elements expose leaks through a live count, while strings
 * show whether contents survive copying, sharing and sorting.
 */
#include "system/defines/HArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "system/defines/StrFunctions.h"

using S = XAString<char>;

namespace {

// Counts constructions and destructions, so that growth, inserts, removes and sorts can be
// checked for leaked or doubly destroyed elements.
struct Tracked {
  static inline int alive = 0;
  static inline int constructed = 0;
  int value { -1 };
  Tracked()
  {
    ++alive;
    ++constructed;
  }
  // This and the copy constructor delegate to the default one, so each object is counted once;
  // assignment creates no object and leaves the counts alone.
  explicit Tracked(int v) : Tracked() { value = v; }
  Tracked(const Tracked& o) : Tracked() { value = o.value; }
  Tracked& operator=(const Tracked&) = default;
  ~Tracked() { --alive; }
};

std::vector<int> Values(const HArray<Tracked>& a)
{
  std::vector<int> v;
  for (int i = 0; i < a.GetSize(); ++i)
    v.push_back(a[i].value);
  return v;
}

std::vector<std::string> Texts(const HArray<S>& a)
{
  std::vector<std::string> v;
  for (auto it = a.Begin(); it; it.Next())
    v.push_back(it->CStr());
  return v;
}

} // namespace

TEST(HArray, GrowthRule)
{
  struct Step {
    int size;
    int capacity;
  };
  HArray<int> a(0, 10);
  // The new capacities fit the larger of growth and size + growth / 2: size 12 with growth 10
  // gives 12 + 5 = 17, while size 1 gives 10. Size 7 still fits the block of 10, so nothing is
  // reallocated.
  for (Step s : { Step { 1, 10 }, Step { 7, 10 }, Step { 12, 17 }, Step { 2, 10 }, Step { 0, 0 } }) {
    ASSERT_TRUE(a.SetSize(s.size));
    EXPECT_EQ(a.GetSize(), s.size);
    EXPECT_EQ(a.GetCapacity(), s.capacity) << "size " << s.size;
  }
  HArray<int> b(0, 4);
  for (Step s : { Step { 3, 5 }, Step { 5, 5 }, Step { 6, 8 }, Step { 1, 4 } }) {
    ASSERT_TRUE(b.SetSize(s.size));
    EXPECT_EQ(b.GetCapacity(), s.capacity) << "size " << s.size;
  }
  // A negative size acts like 0 and releases the block.
  EXPECT_TRUE(b.SetSize(-3));
  EXPECT_TRUE(b.GetBlock().IsNull());
  EXPECT_EQ(b.GetCapacity(), 0);
  HArray<int> c;
  EXPECT_TRUE(c.SetSize(0));
  EXPECT_TRUE(c.GetBlock().IsNull());
  HArray<int> d(0, -5); // a negative growth is stored as 0 at the next resize
  d.SetSize(3);
  EXPECT_EQ(d.GetGrowth(), 0);
  EXPECT_EQ(d.GetCapacity(), 3);
}

TEST(HArray, ShrinkWithinToleranceReExposesOldStrings)
{
  HArray<S> a(0, 8);
  a.Append(S("one"));
  a.Append(S("two"));
  a.Append(S("three"));
  // Growth 8 gave the block eight slots, so this shrink keeps it and lowers the size without
  // clearing the strings behind it.
  a.SetSize(1);
  a.SetSize(3);
  EXPECT_EQ(Texts(a), (std::vector<std::string> { "one", "two", "three" }));
}

TEST(HArray, InsertAndRemoveRules)
{
  HArray<int> a(0, 0);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(a.Append(i));
  EXPECT_FALSE(a.Insert(a.At(4), 1, &a[0])); // beyond the end
  EXPECT_FALSE(a.Insert(a.At(-1), 1, &a[0]));
  EXPECT_FALSE(a.Insert(a.At(0), -1, &a[0]));
  HArrayIter<int> before = a.At(1);
  EXPECT_TRUE(a.Insert(before, 0, nullptr)); // nothing changes
  EXPECT_EQ(a.GetSize(), 3);
  int nine = 9;
  EXPECT_TRUE(a.Insert(a.At(3), 1, &nine)); // at the end it appends
  EXPECT_EQ(a[3], 9);
  // growth 0 reallocates on every change: the iterator made before is now stale.
  EXPECT_FALSE(a.Insert(before, 1, &nine));
  EXPECT_EQ(a.GetSize(), 4);
  HArray<int> other(3, 0);
  EXPECT_FALSE(a.Insert(other.At(0), 1, &nine)); // iterator of another array
  // Index 3 is the last element, so removing two would run past the end; the call is refused whole
  // and the size stays 4.
  EXPECT_FALSE(a.Remove(a.At(3), 2));
  // Takes out indices 1 and 2 of 0, 1, 2, 9, leaving 0 and 9.
  EXPECT_TRUE(a.Remove(a.At(1), 2));
  EXPECT_EQ(a.GetSize(), 2);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[1], 9);

  HArray<int> one(0, 0);
  one.Append(5);
  EXPECT_TRUE(one.Remove(one.At(0), 1));
  EXPECT_TRUE(one.GetBlock().IsNull());
}

TEST(HArray, InsertOfAnElementOfTheSameArraySurvivesReallocation)
{
  HArray<S> a(0, 0);
  a.Append(S("first"));
  // The argument refers into the block that this append replaces, so the old block must live until
  // the value has been copied.
  ASSERT_TRUE(a.Append(a[0]));
  ASSERT_TRUE(a.Insert(a.At(0), 2, &a[1]));
  EXPECT_EQ(Texts(a), (std::vector<std::string> { "first", "first", "first", "first" }));
}

TEST(HArray, ElementsAreConstructedAndDestroyedInPairs)
{
  Tracked::alive = 0;
  {
    HArray<Tracked> a(0, 3);
    for (int i = 0; i < 20; ++i)
      ASSERT_TRUE(a.Append(Tracked(i)));
    ASSERT_TRUE(a.Insert(a.At(5), 4, nullptr));
    // Removes the values 2, 3 and 4, the four inserted elements, then 5, 6 and 7. That leaves 12
    // elements; Prepend makes 13 and RemoveLast takes the 19.
    ASSERT_TRUE(a.Remove(a.At(2), 10));
    ASSERT_TRUE(a.Prepend(Tracked(100)));
    AMem<Tracked> last = a.RemoveLast();
    ASSERT_FALSE(last.IsNull());
    EXPECT_EQ(last->value, 19);
    EXPECT_EQ(last.Count(), 1);
    Tracked temp;
    // Both bounds are inclusive, and the caller supplies the scratch element, which is why temp
    // counts as a live object below.
    HArray<Tracked>::Sort(a, temp, 0, a.GetSize() - 1, [](const Tracked& x, const Tracked& y) { return x.value < y.value; });
    std::vector<int> v = Values(a);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    // Every live element sits in a block slot (or the two locals): nothing leaked or destroyed twice.
    EXPECT_EQ(Tracked::alive, a.GetCapacity() + 2);
    a.SetSize(0);
    EXPECT_EQ(Tracked::alive, 2);
  }
  EXPECT_EQ(Tracked::alive, 0);
  HArray<int> empty;
  EXPECT_TRUE(empty.RemoveLast().IsNull());
}

TEST(HArray, IteratorOutlivesReallocationAndDestruction)
{
  auto a = std::make_unique<HArray<S>>(0, 0);
  a->Append(S("a"));
  a->Append(S("b"));
  a->Append(S("c"));
  // The iterator holds its own reference to the block and keeps the end it was made with, so it
  // never sees "d" and still works once the array is gone. Running off the end drops the block and
  // resets its index and end to 0.
  HArrayIter<S> it = a->Begin();
  a->Append(S("d")); // moves to a new block
  a->SetSize(0);
  std::vector<std::string> seen;
  seen.push_back(it->CStr());
  it.Next();
  a.reset();
  for (; it; it.Next())
    seen.push_back(it->CStr());
  EXPECT_EQ(seen, (std::vector<std::string> { "a", "b", "c" }));
  EXPECT_TRUE(it.Block().IsNull());
  EXPECT_EQ(it.Index(), 0);
  EXPECT_EQ(it.End(), 0);

  HArray<int> b(2, 0);
  HArrayIter<int> back = b.LastIterator();
  EXPECT_EQ(back.Index(), 1);
  back.Prev();
  EXPECT_EQ(back.Index(), 0);
  back.Prev(); // from index 0 the iterator is exhausted
  EXPECT_FALSE(back);
}

TEST(HArray, AssignSharesStringsAndKeepsOwnGrowth)
{
  HArray<S> src(0, 0);
  for (const char* t : { "a", "b", "c", "d", "e" })
    src.Append(S(t));
  HArray<S> dst(0, 10);
  dst = src;
  EXPECT_EQ(dst.GetSize(), 5);
  // Assignment allocates exactly the five elements needed; the kept growth of 10 does not enlarge
  // this block.
  EXPECT_EQ(dst.GetCapacity(), 5);
  EXPECT_EQ(dst.GetGrowth(), 10);
  // The same block on both sides shows that copying a string element shares its text.
  EXPECT_TRUE(dst[2].Block() == src[2].Block());
  HArray<S> grown(0, 30);
  grown.Append(S("x"));
  // Unlike assignment, copy construction starts with growth 0 and an exact capacity, whatever the
  // source had.
  HArray<S> copy(grown);
  EXPECT_EQ(copy.GetGrowth(), 0);
  EXPECT_EQ(copy.GetCapacity(), 1);
  dst = HArray<S>();
  EXPECT_EQ(dst.GetSize(), 0);
  EXPECT_TRUE(dst.GetBlock().IsNull());
}

TEST(HArray, NaturalSortOfStrings)
{
  HArray<S> a(0, 0);
  for (const char* t : { "b10", "b9", "a", "Show 2", "show 10", "b9" })
    a.Append(S(t));
  S temp;
  HArray<S>::Sort(a, temp, 0, a.GetSize() - 1, str_less_natural);
  EXPECT_EQ(Texts(a), (std::vector<std::string> { "a", "b9", "b9", "b10", "Show 2", "show 10" }));
  HArray<S>::Sort(a, temp, 3, 3, str_less_natural); // a single element changes nothing
  HArray<S> none;
  // An empty array gives the range 0 to -1, which the sort must accept as nothing to do.
  HArray<S>::Sort(none, temp, 0, -1, str_less_natural);
  EXPECT_EQ(none.GetSize(), 0);
}

TEST(HArray, SharedViewIsASnapshot)
{
  HArray<int> a(0, 0);
  a.Append(1);
  a.Append(2);
  HArrayView<int> view = a.ShareBlock();
  // With growth 0 this append moves the array to a new block, while the view keeps the old one and
  // its size of 2.
  a.Append(3);
  EXPECT_EQ(view.size, 2);
  EXPECT_EQ(view.block[1], 2);
  EXPECT_FALSE(view.block == a.GetBlock());
}
