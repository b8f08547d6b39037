#pragma once
// LListNode and LListHead: an intrusive doubly linked list of plain pointers.
//
// The node sits at the start of its owner's record, so a node pointer is also a pointer to the
// record; nothing is allocated or counted. The head is three words {first, zero, last} read as
// two overlapping sentinels: the front one is the head itself (its next is first), the back one
// starts at the zero word (next null, prev last). A node whose next is null is the back
// sentinel, which ends every walk.

struct LListNode {
  LListNode* next { nullptr };
  LListNode* prev { nullptr };

  // Joins the neighbours; the node's own links keep naming them, so a node must not be
  // removed twice (owners keep a linked flag when that can happen).
  void Remove()
  {
    next->prev = prev;
    prev->next = next;
  }
  // Links other directly after this node.
  LListNode* InsertAfter(LListNode* other)
  {
    other->next = next;
    other->prev = this;
    next->prev = other;
    next = other;
    return other;
  }
  // Links node directly before other.
  static LListNode* InsertBefore(LListNode* node, LListNode* other)
  {
    node->prev = other->prev;
    node->next = other;
    other->prev->next = node;
    other->prev = node;
    return node;
  }
};

struct LListHead {
  LListNode* first { nullptr };
  LListNode* zero { nullptr };
  LListNode* last { nullptr };

  LListHead() { Init(); }
  LListHead(const LListHead&) = delete;
  LListHead& operator=(const LListHead&) = delete;

  LListNode* Front() { return reinterpret_cast<LListNode*>(this); }
  LListNode* Back() { return reinterpret_cast<LListNode*>(&zero); }

  void Init()
  {
    first = Back();
    zero = nullptr;
    last = Front();
  }
  bool IsEmpty() const { return first->next == nullptr; }

  LListNode* AddTail(LListNode* node)
  {
    node->next = Back();
    node->prev = last;
    last->next = node;
    last = node;
    return node;
  }
  // The first node, unlinked (its own links unchanged); null when the list is empty.
  LListNode* RemoveHead()
  {
    LListNode* node = first;
    if (!node->next)
      return nullptr;
    node->Remove();
    return node;
  }
};

static_assert(sizeof(LListHead) == 3 * sizeof(LListNode*));
