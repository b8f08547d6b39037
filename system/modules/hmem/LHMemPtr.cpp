/*
 * Holds a block through its data address: m_data, not m_handle, decides what is unlocked later,
 * and it is null when the handle names no live block.
 */
#include "system/modules/hmem/LHMemPtr.h"

#include "system/modules/hmem/LHMemHandle.h"

LHMemPtr::LHMemPtr(const LHMemHandle& handle)
{
  init_hmem();
  m_handle = handle.Value();
  m_data = lock_hmem(&m_handle);
}

LHMemPtr::LHMemPtr(const LHMemPtr& other)
{
  init_hmem();
  m_handle = other.m_handle;
  m_data = other.m_data;
  lock_hmem_ptr(m_data);
}

LHMemPtr& LHMemPtr::operator=(const LHMemHandle& handle)
{
  init_hmem();
  HMemHandleValue value = handle.Value();
  if (value == m_handle)
    return *this;
  void* old = m_data;
  // A stale handle gives null here, yet m_handle still takes its value.
  m_data = lock_hmem(&value);
  m_handle = value;
  unlock_hmem(old);
  return *this;
}

LHMemPtr& LHMemPtr::operator=(const LHMemPtr& other)
{
  init_hmem();
  // Equal addresses mean that this block is already locked here, or that neither object holds one.
  if (this == &other || other.m_data == m_data)
    return *this;
  void* old = m_data;
  lock_hmem_ptr(other.m_data);
  m_handle = other.m_handle;
  m_data = other.m_data;
  unlock_hmem(old);
  return *this;
}

void* LHMemPtr::Alloc(std::uint32_t size, std::uint32_t flags, HMemDestroyFn destroy, std::int32_t userData)
{
  Reset();
  // The block starts with both counts at 1, the pair that Reset later takes back.
  m_data = alloc_hmem(&m_handle, size, size, flags, true, destroy, userData);
  return m_data;
}

void* LHMemPtr::AllocBytes(std::int32_t count, std::uint32_t flags)
{
  if (count < 0) {
    Reset();
    return nullptr;
  }
  return Alloc(std::uint32_t(count), flags, &hmem_destroy_nothing, count);
}

void* LHMemPtr::AllocWords(std::int32_t count, std::uint32_t flags)
{
  // Twice the count must fit a signed 32-bit size: 1073741823 words give 2147483646 bytes.
  if (count < 0 || count > INT32_MAX / 2) {
    Reset();
    return nullptr;
  }
  return Alloc(2 * std::uint32_t(count), flags, &hmem_destroy_nothing, count);
}

void LHMemPtr::Reset()
{
  init_hmem();
  void* old = m_data;
  // Cleared before the unlock, which may run a destroy callback.
  m_data = nullptr;
  m_handle = kHMemNoBlock;
  unlock_hmem(old);
}
