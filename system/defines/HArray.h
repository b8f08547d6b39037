#pragma once
// HArray<T>: the growable array. The elements live in one reference-counted block whose
// element count is the capacity; every slot of it is a constructed element. The block is
// replaced when the array grows beyond it or shrinks by more than the growth step.
//
// HArrayIter<T> keeps its own reference to the block it was made on, so it stays valid when
// the array moves to another block or is destroyed; it then walks the old elements.
// Neither has a lock: owners guard arrays shared between threads.

#include <climits>
#include <type_traits>

#include "system/defines/XAString.h"
#include "system/defines/amem/AMem.h"

template <typename T> class HArray;

template <typename T> class HArrayIter {
public:
  HArrayIter() = default;
  HArrayIter(const HArray<T>& array, int index, int end);

  // Steps forward; past the stored end the iterator becomes exhausted.
  void Next()
  {
    if (!m_current)
      return;
    ++m_index;
    if (m_index < m_end)
      ++m_current;
    else
      Reset();
  }
  // Steps back; from index 0 the iterator becomes exhausted.
  void Prev()
  {
    if (!m_current)
      return;
    if (m_index > 0) {
      --m_index;
      --m_current;
    } else {
      Reset();
    }
  }
  void Reset()
  {
    m_block.Clear();
    m_current = nullptr;
    m_index = 0;
    m_end = 0;
  }

  T* Current() const { return m_current; }
  int Index() const { return m_index; }
  int End() const { return m_end; }
  const AMem<T>& Block() const { return m_block; }
  explicit operator bool() const { return m_current != nullptr; }
  T& operator*() const { return *m_current; }
  T* operator->() const { return m_current; }

private:
  AMem<T> m_block;
  T* m_current { nullptr };
  int m_index { 0 };
  int m_end { 0 };
};

// A snapshot of an array: a shared reference to its block and the size at the time.
template <typename T> struct HArrayView {
  AMem<T> block;
  int size { 0 };
};

template <typename T> class HArray {
public:
  explicit HArray(int size = 0, int growth = 0) : m_growth(growth) { SetSize(size); }
  // The copy starts with growth 0 whatever the other's growth is.
  HArray(const HArray& other) { Assign(other); }
  HArray& operator=(const HArray& other)
  {
    Assign(other);
    return *this;
  }
  ~HArray() = default;

  // Resizes by the growth rule. False (and no change) when a needed allocation fails.
  bool SetSize(int n)
  {
    if (m_growth < 0)
      m_growth = 0;
    if (n <= 0) {
      m_data.Clear();
      m_capacity = 0;
      m_size = 0;
      return true;
    }
    if (n <= m_capacity && m_capacity - n <= m_growth) {
      m_size = n;
      return true;
    }
    long long capacity = (long long)n + (m_growth + 1) / 2;
    if (capacity < m_growth)
      capacity = m_growth;
    if (capacity > INT_MAX)
      return false;
    AMem<T> block;
    T* data = block.Alloc(int(capacity));
    if (!data)
      return false;
    if (m_data)
      AMemOps<T>::CopyForward(m_data.Data(), data, n < m_size ? n : m_size);
    m_data.Take(block);
    m_capacity = int(capacity);
    m_size = n;
    return true;
  }

  // Always a fresh block.
  bool Reset(int n, int growth)
  {
    m_data.Clear();
    m_capacity = 0;
    m_size = 0;
    m_growth = growth;
    return SetSize(n);
  }
  bool SetGrowth(int growth)
  {
    m_growth = growth;
    return SetSize(m_size);
  }
  bool SetGrowthAndSize(int n, int growth)
  {
    m_growth = growth;
    return SetSize(n);
  }

  // Copies the other's elements (strings and handles are shared) into a block of exactly its
  // size; the own growth is kept. An empty source or a failed allocation empties the array.
  void Assign(const HArray& other)
  {
    if (&other == this)
      return;
    int growth = m_growth;
    m_growth = 0;
    if (other.m_size <= 0 || !SetSize(other.m_size))
      SetSize(0);
    if (m_size > 0)
      AMemOps<T>::CopyForward(other.m_data.Data(), m_data.Data(), m_size);
    m_growth = growth;
  }

  // Inserts n elements before the iterator's position, each a copy of *value (or left as
  // the move leaves them when value is null). Refused when the iterator does not belong to
  // the array's current block, or its index or n is out of range.
  bool Insert(const HArrayIter<T>& at, int n, const T* value)
  {
    const int index = at.Index();
    if (n < 0 || !(at.Block() == m_data) || index < 0 || index > m_size)
      return false;
    if (n == 0)
      return true;
    if ((long long)m_size + n > INT_MAX)
      return false;
    // The value may live inside this array; keep a copy across the reallocation.
    T copy {};
    if (value)
      copy = *value;
    const int oldSize = m_size;
    if (!SetSize(m_size + n))
      return false;
    T* data = m_data.Data();
    AMemOps<T>::CopyBackward(data + index, data + index + n, oldSize - index);
    if (value)
      for (int i = 0; i < n; ++i)
        data[index + i] = copy;
    return true;
  }
  bool Append(const T& value) { return Insert(At(m_size), 1, &value); }
  bool Prepend(const T& value) { return Insert(At(0), 1, &value); }

  // Removes n elements at the iterator's position.
  bool Remove(const HArrayIter<T>& at, int n)
  {
    const int index = at.Index();
    if (n < 0 || !(at.Block() == m_data) || index < 0 || (long long)index + n > m_size)
      return false;
    if (n == 0)
      return true;
    T* data = m_data.Data();
    AMemOps<T>::CopyForward(data + index + n, data + index, m_size - index - n);
    if (!SetSize(m_size - n))
      m_size -= n; // a smaller block could not be had; the current one still fits
    return true;
  }

  // The last element in a block of its own, removed from the array; null when empty.
  AMem<T> RemoveLast()
  {
    AMem<T> last;
    if (m_size <= 0 || !last.Alloc(1))
      return AMem<T>();
    *last.Data() = m_data.Data()[m_size - 1];
    if (!Remove(At(m_size - 1), 1))
      return AMem<T>();
    return last;
  }

  HArrayIter<T> Begin() const { return HArrayIter<T>(*this, 0, m_size); }
  HArrayIter<T> At(int index) const { return HArrayIter<T>(*this, index, m_size); }
  HArrayIter<T> LastIterator() const { return HArrayIter<T>(*this, m_size > 0 ? m_size - 1 : 0, m_size); }

  int GetSize() const { return m_size; }
  int GetCapacity() const { return m_capacity; }
  int GetGrowth() const { return m_growth; }
  const AMem<T>& GetBlock() const { return m_data; }
  HArrayView<T> ShareBlock() const { return HArrayView<T> { m_data, m_size }; }

  T* Data() const { return m_data.Data(); }
  T& operator[](int i) const { return m_data.Data()[i]; }

  // Quicksort of the elements first to last (inclusive) by a less-than predicate; the pivot is
  // tracked by position through the swaps, which go through the temporary. Not stable.
  // For string arrays the predicate may take the texts (const char*), as str_less_natural does.
  template <typename Less> static void Sort(HArray& array, T& temp, int first, int last, Less less)
  {
    if (first < 0 || last >= array.m_size)
      return;
    T* e = array.m_data.Data();
    auto lessAt = [&](int a, int b) {
      if constexpr (std::is_invocable_v<Less, const char*, const char*>)
        return less(e[a].CStr(), e[b].CStr());
      else
        return less(e[a], e[b]);
    };
    while (first < last) {
      int p = (first + last) / 2;
      int i = first;
      int j = last;
      while (i <= j) {
        while (lessAt(i, p))
          ++i;
        while (lessAt(p, j))
          --j;
        if (i > j)
          break;
        if (p == i)
          p = j;
        else if (p == j)
          p = i;
        temp = e[i];
        e[i] = e[j];
        e[j] = temp;
        ++i;
        --j;
      }
      Sort(array, temp, first, j, less);
      first = i;
    }
  }

private:
  AMem<T> m_data;
  int m_capacity { 0 };
  int m_size { 0 };
  int m_growth { 0 };
};

template <typename T>
HArrayIter<T>::HArrayIter(const HArray<T>& array, int index, int end) : m_index(index), m_end(end)
{
  if (array.GetBlock()) {
    m_block = array.GetBlock();
    // An index outside the block only serves to be refused by Insert and Remove.
    if (index >= 0 && index <= m_block.Count())
      m_current = m_block.Data() + index;
  }
}
