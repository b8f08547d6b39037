#pragma once
// LBeamscapeVertexArray: the vertices of one primitive list (one pass of the scene), as the GL
// takes them in one glDrawArrays: position, colour and texture coordinate of each vertex side by
// side. The array keeps its room between frames and grows by doubling, so that a steady show
// allocates nothing per frame. A large room that stays well below use for a while is given back:
// after a show's heaviest images, lighter ones do not pin it.
//
// Thread: an array belongs to whoever fills it; the user-interface thread hands it to the GL
// once it is complete.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>

struct LBeamscapeVertex {
  float x, y, z;
  float r, g, b;
  float s, t, p; // p is the third texture coordinate of a volume texture
};

static_assert(std::is_trivially_copyable_v<LBeamscapeVertex>, "the room is moved by realloc");

class LBeamscapeVertexArray {
public:
  LBeamscapeVertexArray() = default;
  LBeamscapeVertexArray(const LBeamscapeVertexArray&) = delete;
  LBeamscapeVertexArray& operator=(const LBeamscapeVertexArray&) = delete;

  // Rooms up to this many vertices (2.4 MB) are always kept.
  static constexpr int kKeptCapacity = 1 << 16;
  // Uses (fillings ended by Clear) over which the largest is weighed against the room.
  static constexpr int kShrinkUses = 100;

  // Empties the array and forgets a failed growth. The room stays, unless over the last
  // kShrinkUses uses the array never filled a quarter of a room above kKeptCapacity: then it is
  // halved down to at least twice the most those uses held (so that a list varying within a factor
  // of two is never reallocated), and to no less than kKeptCapacity.
  void Clear()
  {
    m_peak = std::max(m_peak, m_count);
    m_count = 0;
    m_failed = false;
    if (++m_uses < kShrinkUses)
      return;
    if (m_capacity > kKeptCapacity && m_peak <= m_capacity / 4) {
      const int least = std::max(2 * m_peak, kKeptCapacity);
      int capacity = m_capacity;
      while (capacity / 2 >= least)
        capacity /= 2;
      // Out of memory, the old room serves on.
      Resize(capacity);
    }
    m_uses = 0;
    m_peak = 0;
  }
  int Count() const { return m_count; }
  int Capacity() const { return m_capacity; }
  const LBeamscapeVertex* Data() const { return m_data.get(); }
  // A vertex could not be added for want of memory: the list is incomplete and must not be drawn.
  bool Failed() const { return m_failed; }
  bool Drawable() const { return m_count > 0 && !m_failed; }

  void Append(const LBeamscapeVertex& v)
  {
    if (m_count == m_capacity && !Grow(1))
      return;
    m_data.get()[m_count++] = v;
  }

  // Room for n more vertices, counted as added: the caller writes all n. Null (and nothing
  // added) when memory runs out.
  LBeamscapeVertex* Extend(int n)
  {
    if (m_capacity - m_count < n && !Grow(n))
      return nullptr;
    LBeamscapeVertex* v = m_data.get() + m_count;
    m_count += n;
    return v;
  }

private:
  // Room for n more vertices: the room doubled as often as that takes, in one step.
  bool Grow(int n)
  {
    if (m_failed)
      return false;
    // 2^28 vertices are 9 GiB: a list that long is a runaway, not a picture.
    constexpr int kMostVertices = 1 << 28;
    int capacity = m_capacity ? m_capacity : 1024;
    while (capacity - m_count < n && capacity < kMostVertices)
      capacity *= 2;
    if (capacity - m_count < n || !Resize(capacity)) {
      m_failed = true;
      return false;
    }
    return true;
  }

  // The room made capacity vertices, the first m_count kept; false (and the room as it was) when
  // memory runs out.
  bool Resize(int capacity)
  {
    void* data = std::realloc(m_data.get(), std::size_t(capacity) * sizeof(LBeamscapeVertex));
    if (!data)
      return false;
    (void)m_data.release();
    m_data.reset(static_cast<LBeamscapeVertex*>(data));
    m_capacity = capacity;
    return true;
  }

  struct Free {
    void operator()(LBeamscapeVertex* p) const { std::free(p); }
  };
  std::unique_ptr<LBeamscapeVertex, Free> m_data;
  int m_count { 0 };
  int m_capacity { 0 };
  bool m_failed { false };
  // Uses since the room was last weighed, and the most vertices they held.
  int m_uses { 0 };
  int m_peak { 0 };
};
