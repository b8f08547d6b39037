/*
 * Checks the shared block handle: copies raise one reference count, and dropping the last
 * reference runs the block's destroy callback exactly once. A static log of callbacks and a static
 * count of live objects make destruction visible from outside. Both outlive a single test, so a
 * test that reads them resets them first.
 */
#include "system/defines/amem/AMem.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records every destroy callback: which block and with what element count.
struct DestroyLog {
  static inline std::vector<int> counts;
  static void Record(void*, int count) { counts.push_back(count); }
};

// Counts live objects of a polymorphic type kept as a single object in a block.
struct Base {
  static inline int alive = 0;
  Base() { ++alive; }
  virtual ~Base() { --alive; }
};
struct Derived : Base {
  explicit Derived(int v) : value(v) {}
  int value;
};

struct Throwing {
  Throwing() { throw 42; }
  virtual ~Throwing() = default;
};

} // namespace

TEST(AMem, NullHandlesAcceptEveryOperation)
{
  AMem<int> a;
  AMem<int> b(a);
  a = b;
  a.Clear();
  a.AssignNull();
  a.Take(b);
  EXPECT_TRUE(a.IsNull());
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Data(), nullptr);
}

TEST(AMem, CopiesShareOneBlockAndTheLastDropDestroysOnce)
{
  DestroyLog::counts.clear();
  {
    AMem<int> a;
    // The byte size and the element count are separate arguments; the count is handed on to the
    // callback, which is why 7 turns up in the log.
    ASSERT_NE(a.AllocBlock(7 * sizeof(int), &DestroyLog::Record, 7), nullptr);
    EXPECT_EQ(a.RefCount(), 1);
    AMem<int> b(a);
    AMem<int> c;
    c = b;
    EXPECT_EQ(a.RefCount(), 3);
    EXPECT_TRUE(a == c);
    b.Clear();
    c.Clear();
    EXPECT_TRUE(DestroyLog::counts.empty());
    EXPECT_EQ(a.RefCount(), 1);
  }
  EXPECT_EQ(DestroyLog::counts, std::vector<int>({ 7 }));
}

TEST(AMem, SelfAssignmentAndSelfTakeChangeNothing)
{
  AMem<int> a;
  a.Alloc(3);
  AMem<int>& alias = a;
  a = alias;
  EXPECT_EQ(a.RefCount(), 1);
  // Dropping the handle's own reference before reading the source would destroy the block here, as
  // this is its only reference.
  a.Take(alias);
  EXPECT_EQ(a.RefCount(), 1);
  EXPECT_FALSE(a.IsNull());
}

TEST(AMem, ZeroByteBlockIsValidAndNullCallbackFreesQuietly)
{
  AMem<char> a;
  EXPECT_NE(a.AllocBlock(0, nullptr, 0), nullptr);
  EXPECT_FALSE(a.IsNull());
  EXPECT_EQ(a.Count(), 0);
  // Data bytes are rounded up to a multiple of 4: 1 takes 4, 8 stays 8, and 0 leaves just the
  // header.
  EXPECT_EQ(amem_block_bytes(0), kAMemHeaderBytes);
  EXPECT_EQ(amem_block_bytes(1), kAMemHeaderBytes + 4);
  EXPECT_EQ(amem_block_bytes(8), kAMemHeaderBytes + 8);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.Data()) % 16, 0u);
}

TEST(AMem, ReallocationDropsTheOldReferenceFirst)
{
  DestroyLog::counts.clear();
  AMem<int> a;
  a.AllocBlock(4, &DestroyLog::Record, 1);
  AMem<int> keep(a);
  a.AllocBlock(4, &DestroyLog::Record, 2);
  EXPECT_TRUE(DestroyLog::counts.empty()); // keep still holds the first block
  // The second allocation gave up a's reference to the first block, leaving keep as its sole
  // owner.
  EXPECT_EQ(keep.RefCount(), 1);
  keep.Clear();
  EXPECT_EQ(DestroyLog::counts, std::vector<int>({ 1 }));
  // A failed allocation leaves the handle null with the old block dropped.
  EXPECT_EQ(a.Alloc(-1), nullptr);
  EXPECT_TRUE(a.IsNull());
  EXPECT_EQ(DestroyLog::counts, std::vector<int>({ 1, 2 }));
}

TEST(AMem, TakeMovesTheReference)
{
  AMem<int> a;
  int* data = a.Alloc(2);
  AMem<int> b;
  b.Take(a);
  EXPECT_TRUE(a.IsNull());
  EXPECT_EQ(b.Data(), data);
  EXPECT_EQ(b.RefCount(), 1);
}

TEST(AMem, ClearNullsTheHandleBeforeTheDestroyCallbackRuns)
{
  // Static because a lambda without captures, as a plain function pointer needs, cannot reach
  // local variables.
  static AMem<int>* watched = nullptr;
  static bool sawNull = false;
  AMem<int> a;
  watched = &a;
  a.AllocBlock(4, [](void*, int) { sawNull = watched->IsNull(); }, 1);
  a.Clear();
  // A callback that looks at the handle again must not find the block that is being destroyed.
  EXPECT_TRUE(sawNull);
}

TEST(AMem, PointerElementsStartNull)
{
  AMem<void*> a;
  void** p = a.Alloc(5);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(p[i], nullptr);
  EXPECT_EQ(a.Count(), 5);
}

TEST(AMem, SingleObjectsRunTheirVirtualDestructor)
{
  Base::alive = 0;
  {
    AMem<Base> base;
    // The handle knows only Base, so the Derived object has to be destroyed through the virtual
    // destructor.
    Derived* d = base.New<Derived>(5);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->value, 5);
    EXPECT_EQ(Base::alive, 1);
    AMem<Base> other(base);
    base.Clear();
    // The second handle still owns the object; it dies when that one leaves the scope.
    EXPECT_EQ(Base::alive, 1);
  }
  EXPECT_EQ(Base::alive, 0);
}

TEST(AMem, ThrowingConstructorLeavesTheHandleNull)
{
  AMem<Throwing> a;
  EXPECT_THROW(a.New(), int);
  // The constructor never finished, so there is no object to destroy and the handle must not keep
  // the block.
  EXPECT_TRUE(a.IsNull());
}
