/*
 * Keeps one block reference per object by pairing addref_hmem with release_hmem; both assignments
 * go through AssignValue, while Attach takes over a count without adding one.
 */
#include "system/modules/hmem/LHMemHandle.h"

#include "system/modules/hmem/LHMemPtr.h"

LHMemHandle::LHMemHandle(const LHMemHandle& other)
{
  init_hmem();
  m_handle = other.m_handle;
  addref_hmem(&m_handle);
}

void LHMemHandle::AssignValue(HMemHandleValue handle)
{
  init_hmem();
  if (handle == 0)
    handle = kHMemNoBlock;
  if (handle == m_handle)
    return;
  HMemHandleValue old = m_handle;
  // Counted before the old block is released, since that block's destroy callback may drop other
  // references to the new one.
  addref_hmem(&handle);
  m_handle = handle;
  release_hmem(old);
}

LHMemHandle& LHMemHandle::operator=(const LHMemHandle& other)
{
  if (this != &other)
    AssignValue(other.m_handle);
  return *this;
}

LHMemHandle& LHMemHandle::AssignFromPtr(const LHMemPtr& ptr)
{
  AssignValue(ptr.Handle());
  return *this;
}

void LHMemHandle::Reset()
{
  init_hmem();
  HMemHandleValue old = m_handle;
  m_handle = kHMemNoBlock;
  release_hmem(old);
}

void LHMemHandle::Attach(HMemHandleValue handle)
{
  init_hmem();
  HMemHandleValue old = m_handle;
  m_handle = handle == 0 ? kHMemNoBlock : handle;
  release_hmem(old);
}
