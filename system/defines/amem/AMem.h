#pragma once
// AMem<T>: a handle to a reference-counted heap block.
//
// A block is one allocation: a header {reference count, element count, destroy callback}
// followed by the data. The handle is a single pointer to the data; the header sits directly
// in front of it. Copying a handle shares the block, the last handle that lets go runs the
// destroy callback over all elements and frees the allocation. There is no copy-on-write.
//
// Only the reference count is thread-safe (interlocked); a handle object itself must not be
// written by one thread while another uses it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/base/Interlocked.h"

using AMemDestroyFn = void (*)(void* data, int count);

struct AMemHeader {
  volatile LONG refCount;
  LONG count;
  AMemDestroyFn destroy;
};

// The header takes 16 bytes on a 64-bit machine (two words and a function pointer), which
// also keeps the data 16-byte aligned for any element type.
constexpr std::size_t kAMemHeaderBytes = 16;
static_assert(sizeof(AMemHeader) <= kAMemHeaderBytes);

// Bytes taken by a block of the given data size: the header plus the data rounded up to
// whole 32-bit words.
constexpr std::size_t amem_block_bytes(std::size_t dataBytes) { return kAMemHeaderBytes + ((dataBytes + 3) & ~std::size_t(3)); }

inline AMemHeader* amem_header(const void* data)
{
  return reinterpret_cast<AMemHeader*>(const_cast<char*>(static_cast<const char*>(data)) - kAMemHeaderBytes);
}

// Interlocked decrement of a reference count; true when it reached 0.
inline bool refcount_release(volatile LONG* refCount) { return InterlockedDecrement(refCount) == 0; }

// Element operations of the types kept in blocks. Construct fills count default elements first
// to last; Destroy destroys them last to first (it is the destroy callback of typed blocks);
// CopyForward and CopyBackward assign count elements between possibly overlapping ranges.
template <typename T, typename Enable = void> struct AMemOps {
  static T* Construct(T* p, int count)
  {
    if (!p)
      return nullptr;
    for (int i = 0; i < count; ++i) {
      if constexpr (std::is_pointer_v<T>)
        p[i] = nullptr;
      else if constexpr (std::is_trivially_default_constructible_v<T>)
        ; // plain values and records keep what the allocation holds
      else
        new (p + i) T();
    }
    return p;
  }
  static void Destroy(T* p, int count)
  {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (int i = count - 1; i >= 0; --i)
        p[i].~T();
    } else {
      (void)p;
      (void)count;
    }
  }
  static void CopyForward(const T* src, T* dst, int count)
  {
    for (int i = 0; i < count; ++i)
      dst[i] = src[i];
  }
  static void CopyBackward(const T* src, T* dst, int count)
  {
    for (int i = count - 1; i >= 0; --i)
      dst[i] = src[i];
  }
};

template <typename T> void amem_destroy_elements(void* data, int count) { AMemOps<T>::Destroy(static_cast<T*>(data), count); }

// Destroy callback of a single object: runs its (virtual) destructor without freeing.
template <typename T> void amem_destroy_object(void* data, int count)
{
  for (int i = count - 1; i >= 0; --i)
    static_cast<T*>(data)[i].~T();
}

inline void amem_destroy_nothing(void*, int) {}

template <typename T> class AMem {
public:
  AMem() = default;
  AMem(const AMem& other) : m_data(other.m_data) { AddRef(m_data); }
  AMem(AMem&& other) noexcept : m_data(std::exchange(other.m_data, nullptr)) {}
  ~AMem() { Drop(m_data); }

  // Increment the new block first, then drop the old one: assigning a handle to itself keeps
  // the count unchanged even without a self test.
  AMem& operator=(const AMem& other)
  {
    AddRef(other.m_data);
    T* old = m_data;
    m_data = other.m_data;
    Drop(old);
    return *this;
  }
  AMem& Assign(const AMem& other) { return *this = other; }

  // Move assignment: takes the other's block and drops the one held before.
  AMem& operator=(AMem&& other) noexcept
  {
    Take(other);
    return *this;
  }
  void Take(AMem& other)
  {
    if (&other == this)
      return;
    T* old = m_data;
    m_data = std::exchange(other.m_data, nullptr);
    Drop(old);
  }

  // Nulls the handle before dropping the reference, so a destroy callback never sees this
  // handle still pointing at the dying block.
  void Clear() { Drop(std::exchange(m_data, nullptr)); }
  AMem& AssignNull()
  {
    Clear();
    return *this;
  }

  // Drops the current block, then allocates one of the given size with a fresh header
  // {1, count, destroy}. Returns the data, or null (and a null handle) on failure.
  void* AllocBlock(std::size_t bytes, AMemDestroyFn destroy, int count)
  {
    Clear();
    void* raw = std::malloc(amem_block_bytes(bytes));
    if (!raw)
      return nullptr;
    auto* header = static_cast<AMemHeader*>(raw);
    header->refCount = 1;
    header->count = count;
    header->destroy = destroy;
    m_data = reinterpret_cast<T*>(static_cast<char*>(raw) + kAMemHeaderBytes);
    return m_data;
  }

  // Runs the destroy callback over the header's element count, then frees the allocation.
  static void FreeBlock(void* data)
  {
    AMemHeader* header = amem_header(data);
    if (header->destroy)
      header->destroy(data, header->count);
    std::free(header);
  }

  // n constructed elements; null on failure (also for a negative n or an overflowing size).
  T* Alloc(int n)
  {
    if (n < 0 || std::size_t(n) > (SIZE_MAX - 64) / sizeof(T)) {
      Clear();
      return nullptr;
    }
    T* p = static_cast<T*>(AllocBlock(std::size_t(n) * sizeof(T), &amem_destroy_elements<T>, n));
    return p ? AMemOps<T>::Construct(p, n) : nullptr;
  }

  // n elements left as the allocation holds them (raw pointer lists, byte buffers).
  T* AllocRaw(int n)
  {
    if (n < 0 || std::size_t(n) > (SIZE_MAX - 64) / sizeof(T)) {
      Clear();
      return nullptr;
    }
    return static_cast<T*>(AllocBlock(std::size_t(n) * sizeof(T), &amem_destroy_nothing, n));
  }

  // One object of type U (T or derived from T with T at offset 0) constructed in a new block
  // whose destroy callback runs U's destructor. Null when the allocation fails. When the
  // constructor throws, the block is given back without calling the callback and the handle
  // is null before the exception passes on.
  template <typename U = T, typename... Args> U* New(Args&&... args)
  {
    void* storage = AllocBlock(sizeof(U), &amem_destroy_object<U>, 1);
    if (!storage)
      return nullptr;
    try {
      U* object = new (storage) U(std::forward<Args>(args)...);
      if (static_cast<void*>(static_cast<T*>(object)) != storage)
        std::abort(); // T must sit at the start of U
      return object;
    } catch (...) {
      amem_header(storage)->destroy = nullptr;
      Clear();
      throw;
    }
  }

  // Storage for one U whose destroy callback runs U's destructor; the caller constructs it.
  template <typename U = T> void* NewStorage() { return AllocBlock(sizeof(U), &amem_destroy_object<U>, 1); }

  // A handle of another type sharing this block (for a base or derived type at offset 0).
  template <typename U> AMem<U> As() const
  {
    AMem<U> other;
    other.Attach(reinterpret_cast<U*>(m_data));
    return other;
  }

  int Count() const { return m_data ? amem_header(m_data)->count : 0; }
  LONG RefCount() const { return m_data ? amem_header(m_data)->refCount : 0; }
  T* Data() const { return m_data; }
  T* operator->() const { return m_data; }
  T& operator*() const { return *m_data; }
  T& operator[](std::ptrdiff_t i) const { return m_data[i]; }
  explicit operator bool() const { return m_data != nullptr; }
  bool IsNull() const { return m_data == nullptr; }

  // Two handles are equal when they share one block.
  friend bool operator==(const AMem& a, const AMem& b) { return a.m_data == b.m_data; }

  // Adopts a further reference to a block this process already holds through another handle.
  void Attach(T* data)
  {
    AddRef(data);
    T* old = m_data;
    m_data = data;
    Drop(old);
  }

private:
  static void AddRef(T* data)
  {
    if (data)
      InterlockedIncrement(&amem_header(data)->refCount);
  }
  static void Drop(T* data)
  {
    if (data && refcount_release(&amem_header(data)->refCount))
      FreeBlock(data);
  }

  T* m_data { nullptr };
};

// Unused companions of GNode<T>; they behave exactly as the plain handle.
template <typename T> using AMemB = AMem<T>;
template <typename T> using AMemU = AMem<T>;
