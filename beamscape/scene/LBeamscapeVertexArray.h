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
#include <cstring>
#include <memory>
#include <new>

struct LBeamscapeVertex {
  float x, y, z;
  float r, g, b;
  float s, t, p; // p is the third texture coordinate of a volume texture
};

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
      std::unique_ptr<LBeamscapeVertex[]> data(new (std::nothrow) LBeamscapeVertex[std::size_t(capacity)]);
      if (data) {
        m_data = std::move(data);
        m_capacity = capacity;
      }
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
    if (m_count == m_capacity && !Grow())
      return;
    m_data[m_count++] = v;
  }

  // Room for n more vertices, counted as added: the caller writes all n. Null (and nothing
  // added) when memory runs out.
  LBeamscapeVertex* Extend(int n)
  {
    while (m_capacity - m_count < n)
      if (!Grow())
        return nullptr;
    LBeamscapeVertex* v = m_data.get() + m_count;
    m_count += n;
    return v;
  }

private:
  bool Grow()
  {
    if (m_failed)
      return false;
    // 2^28 vertices are 9 GiB: a list that long is a runaway, not a picture.
    if (m_capacity >= (1 << 28)) {
      m_failed = true;
      return false;
    }
    const int capacity = m_capacity ? m_capacity * 2 : 1024;
    std::unique_ptr<LBeamscapeVertex[]> data(new (std::nothrow) LBeamscapeVertex[std::size_t(capacity)]);
    if (!data) {
      m_failed = true;
      return false;
    }
    if (m_count)
      std::memcpy(data.get(), m_data.get(), std::size_t(m_count) * sizeof(LBeamscapeVertex));
    m_data = std::move(data);
    m_capacity = capacity;
    return true;
  }

  std::unique_ptr<LBeamscapeVertex[]> m_data;
  int m_count { 0 };
  int m_capacity { 0 };
  bool m_failed { false };
  // Uses since the room was last weighed, and the most vertices they held.
  int m_uses { 0 };
  int m_peak { 0 };
};
