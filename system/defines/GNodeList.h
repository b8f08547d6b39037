#pragma once
// GNode<T> and GNodeList<T>: a circular, doubly linked list of reference-counted nodes.
//
// A node type T derives from GNode<T> (first base) and lives in its own block, so it stays
// alive while the list or anyone else holds it. The list's sentinel is a bare GNode<T> with
// the head flag set. Every link is a counted reference, so the ring is a reference cycle that
// RemoveAll breaks. No lock: the owners serialise changes.

#include <cstdint>

#include "system/defines/amem/AMem.h"

template <typename T> class GNodeList;

template <typename T> class GNode {
public:
  GNode() = default;
  GNode(const GNode&) = delete;
  GNode& operator=(const GNode&) = delete;
  // Drops next, then prev.
  virtual ~GNode()
  {
    m_next.Clear();
    m_prev.Clear();
  }

  const AMem<GNode>& Prev() const { return m_prev; }
  const AMem<GNode>& Next() const { return m_next; }
  bool IsHead() const { return m_headFlag != 0; }
  bool IsLinked() const { return m_prev || m_next; }

private:
  friend class GNodeList<T>;

  // The links name the nodes as GNode<T>, because the sentinel is not a T.
  AMem<GNode> m_prev;
  AMem<GNode> m_next;
  std::int16_t m_headFlag { 0 };
};

template <typename T> class GNodeList {
public:
  using Node = GNode<T>;

  GNodeList() { Reset(); }
  GNodeList(const GNodeList&) = delete;
  GNodeList& operator=(const GNodeList&) = delete;
  ~GNodeList()
  {
    RemoveAll();
    m_head.Clear();
  }

  // The sentinel, made on demand; null when it cannot be allocated.
  const AMem<Node>& Head()
  {
    if (!m_head && NewHead(m_head)) {
      m_head->m_headFlag = 1;
      m_head->m_prev = m_head;
      m_head->m_next = m_head;
    }
    return m_head;
  }

  bool Reset()
  {
    RemoveAll();
    return bool(Head());
  }
  void Clear() { RemoveAll(); }
  int Count() const { return m_count; }

  // Links the node at the end. The node must not be in a list.
  bool PushBack(const AMem<T>& node)
  {
    if (!node || !Head())
      return false;
    AMem<Node> last = m_head->m_prev;
    if (!last)
      return false;
    AMem<Node> asNode = AsNode(node);
    AMem<Node> head = m_head;
    m_head->m_prev = asNode;
    last->m_next = asNode;
    asNode->m_prev.Take(last);
    asNode->m_next.Take(head);
    ++m_count;
    return true;
  }

  AMem<T> PopFront() { return Pop(true); }
  AMem<T> PopBack() { return Pop(false); }

  // Unlinks the node; it does not check that the node belongs to this list.
  bool Remove(const AMem<T>& node)
  {
    if (m_count == 0 || !node)
      return false;
    AMem<Node> n = AsNode(node);
    if (!n->m_prev || !n->m_next)
      return false;
    AMem<Node> prev = n->m_prev;
    AMem<Node> next = n->m_next;
    prev->m_next = next;
    next->m_prev = prev;
    n->m_prev.Clear();
    n->m_next.Clear();
    --m_count;
    return true;
  }

  AMem<T> Last() const
  {
    if (!m_head || m_count == 0 || !m_head->m_prev || m_head->m_prev == m_head)
      return AMem<T>();
    return m_head->m_prev.template As<T>();
  }

  // Replaces the handle by the node before it; null at the sentinel.
  static void StepBack(AMem<T>& node)
  {
    if (!node)
      return;
    AMem<Node> prev = AsNode(node)->m_prev;
    if (!prev || prev->IsHead())
      node.Clear();
    else
      node = prev.template As<T>();
  }

  // Walks the ring backwards from the sentinel nulling every link, then drops the sentinel.
  // Nodes held only by the links die on the way; nodes held elsewhere survive unlinked.
  void RemoveAll()
  {
    AMem<Node> cur = m_head;
    while (cur) {
      cur->m_next.Clear();
      AMem<Node> prev;
      prev.Take(cur->m_prev);
      cur.Take(prev);
    }
    m_head.Clear();
    m_count = 0;
  }

  // A bare sentinel node in a block of its own; false when the allocation fails.
  static bool NewHead(AMem<Node>& head) { return head.template New<Node>() != nullptr; }

private:
  static AMem<Node> AsNode(const AMem<T>& node) { return node.template As<Node>(); }

  AMem<T> Pop(bool front)
  {
    if (m_count == 0 || !m_head)
      return AMem<T>();
    AMem<Node> head = m_head;
    AMem<Node> first = front ? head->m_next : head->m_prev;
    if (!first || first == head)
      return AMem<T>();
    AMem<Node> second = front ? first->m_next : first->m_prev;
    if (!second)
      return AMem<T>();
    if (front) {
      head->m_next = second;
      second->m_prev = head;
    } else {
      head->m_prev = second;
      second->m_next = head;
    }
    first->m_prev.Clear();
    first->m_next.Clear();
    --m_count;
    return first.template As<T>();
  }

  AMem<Node> m_head;
  int m_count { 0 };
};
