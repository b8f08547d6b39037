#pragma once
// LListNode and LListHead: an intrusive doubly linked list of plain pointers.
//
// The node sits at the start of its owner's record, so a node pointer is also a pointer to the
// record; nothing is allocated or counted. The head holds two real sentinel nodes: the front one
// (prev null, next the first node) and the back one (next null, prev the last node). A node whose
// next is null is the back sentinel, which ends every walk:
//   for (LListNode* n = head.First(); n->next; n = n->next) ...
// The sentinels are proper LListNode objects, so every link is read and written through its own
// type and the optimiser sees every store (no overlapping words, no casts of the head).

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
  LListHead() { Init(); }
  // The nodes point at the sentinels inside the head, so a head never moves.
  LListHead(const LListHead&) = delete;
  LListHead& operator=(const LListHead&) = delete;

  LListNode* Front() { return &m_front; }
  LListNode* Back() { return &m_back; }
  // The first node; the back sentinel (next null) when the list is empty.
  LListNode* First() const { return m_front.next; }
  // The last node; the front sentinel (prev null) when the list is empty.
  LListNode* Last() const { return m_back.prev; }

  void Init()
  {
    m_front.prev = nullptr;
    m_front.next = &m_back;
    m_back.prev = &m_front;
    m_back.next = nullptr;
  }
  bool IsEmpty() const { return m_front.next == &m_back; }

  LListNode* AddTail(LListNode* node) { return LListNode::InsertBefore(node, &m_back); }
  // The first node, unlinked (its own links unchanged); null when the list is empty.
  LListNode* RemoveHead()
  {
    LListNode* node = m_front.next;
    if (node == &m_back)
      return nullptr;
    node->Remove();
    return node;
  }

private:
  LListNode m_front;
  LListNode m_back;
};
