/*
 * Exercises two linked lists: GNodeList, whose reference-counted nodes form a ring closed by a
 * sentinel, and LList, whose bare nodes sit inside the caller's own records. The GNodeList tests
 * compare the number of live Item objects with the references still held, so a node kept alive by
 * a leftover link shows up in the count. The LList test checks order by reading record ids back
 * through node pointers.
 */
#include "system/defines/GNodeList.h"
#include "system/defines/LList.h"

#include <gtest/gtest.h>

namespace {

// The counter is static and shared by the tests, so each test that reads it sets it to zero first.
struct Item : GNode<Item> {
  static inline int alive = 0;
  explicit Item(int v) : value(v) { ++alive; }
  ~Item() override { --alive; }
  int value;
};

AMem<Item> MakeItem(int v)
{
  AMem<Item> item;
  item.New(v);
  return item;
}

} // namespace

TEST(GNodeList, EmptyListHasASelfLinkedSentinel)
{
  GNodeList<Item> list;
  ASSERT_TRUE(list.Reset());
  EXPECT_EQ(list.Count(), 0);
  const auto& head = list.Head();
  EXPECT_TRUE(head->IsHead());
  EXPECT_TRUE(head->Next() == head);
  EXPECT_TRUE(head->Prev() == head);
  EXPECT_TRUE(list.Last().IsNull());
  EXPECT_TRUE(list.PopFront().IsNull());
  EXPECT_TRUE(list.PopBack().IsNull());
  EXPECT_FALSE(list.PushBack(AMem<Item>()));
}

TEST(GNodeList, PushWalkAndPop)
{
  Item::alive = 0;
  {
    GNodeList<Item> list;
    AMem<Item> a = MakeItem(1);
    AMem<Item> b = MakeItem(2);
    ASSERT_TRUE(list.PushBack(a));
    ASSERT_TRUE(list.PushBack(b));
    EXPECT_EQ(list.Count(), 2);

    AMem<Item> cur = list.Last();
    EXPECT_TRUE(cur == b);
    GNodeList<Item>::StepBack(cur);
    EXPECT_TRUE(cur == a);
    // Stepping back from the first node gives null, not the sentinel, so a backward walk can end
    // on a null test.
    GNodeList<Item>::StepBack(cur);
    EXPECT_TRUE(cur.IsNull());

    AMem<Item> first = list.PopFront();
    EXPECT_TRUE(first == a);
    EXPECT_FALSE(first->IsLinked());
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(b->Prev() == list.Head());
    EXPECT_TRUE(b->Next() == list.Head());
    EXPECT_FALSE(list.Remove(a)); // already out

    EXPECT_TRUE(list.Remove(b));
    EXPECT_FALSE(list.Remove(b));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.Head()->Next() == list.Head());

    ASSERT_TRUE(list.PushBack(a));
    ASSERT_TRUE(list.PushBack(b));
    EXPECT_TRUE(list.PopBack() == b);
    EXPECT_TRUE(list.PopBack() == a);
    // A count of 2 shows that neither the list nor a neighbour's link still holds the popped node.
    EXPECT_EQ(a.RefCount(), 2); // the local and `first`
  }
  EXPECT_EQ(Item::alive, 0);
}

TEST(GNodeList, RemoveAllBreaksTheCycleAndKeepsNodesHeldElsewhere)
{
  Item::alive = 0;
  AMem<Item> kept;
  {
    GNodeList<Item> list;
    for (int i = 0; i < 5; ++i)
      list.PushBack(MakeItem(i));
    kept = list.Last();
    // The values are 0 to 4, so one step back from the last node holds 3, a node with neighbours
    // on both sides.
    GNodeList<Item>::StepBack(kept);
    EXPECT_EQ(Item::alive, 5);
    list.RemoveAll();
    EXPECT_EQ(Item::alive, 1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.Head()); // made again on demand
  }
  EXPECT_EQ(kept->value, 3);
  EXPECT_FALSE(kept->IsLinked());
  EXPECT_EQ(kept.RefCount(), 1);
  kept.Clear();
  EXPECT_EQ(Item::alive, 0);
}

namespace {
struct Waiter {
  LListNode node; // first, so a node pointer is the record's pointer
  int id;
};
} // namespace

TEST(LList, AddRemoveAndWalk)
{
  LListHead head;
  EXPECT_EQ(head.RemoveHead(), nullptr);
  EXPECT_EQ(head.First()->next, nullptr); // an empty walk ends at once

  Waiter a { {}, 1 };
  Waiter b { {}, 2 };
  Waiter c { {}, 3 };
  head.AddTail(&a.node);
  head.AddTail(&b.node);
  head.AddTail(&c.node);
  b.node.Remove();

  int ids[3] = {};
  int n = 0;
  // The end marker is the node whose next is null, so p itself is not null when the loop stops.
  for (LListNode* p = head.First(); p->next; p = p->next)
    ids[n++] = reinterpret_cast<Waiter*>(p)->id;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 3);

  a.node.InsertAfter(&b.node);
  EXPECT_EQ(reinterpret_cast<Waiter*>(head.RemoveHead())->id, 1);
  EXPECT_EQ(reinterpret_cast<Waiter*>(head.RemoveHead())->id, 2);
  // The first argument is the node being inserted: a goes in front of c, giving 1, then 3.
  LListNode::InsertBefore(&a.node, &c.node);
  EXPECT_EQ(reinterpret_cast<Waiter*>(head.RemoveHead())->id, 1);
  EXPECT_EQ(reinterpret_cast<Waiter*>(head.RemoveHead())->id, 3);
  EXPECT_EQ(head.RemoveHead(), nullptr);
  EXPECT_TRUE(head.IsEmpty());
}
