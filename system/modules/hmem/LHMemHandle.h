#pragma once
// LHMemHandle: one counted reference to a memory-manager block, by handle. Copying adds a
// reference, destruction and Reset drop one. A handle object belongs to one thread at a time;
// the block's counts may be changed from any thread.

#include "system/modules/hmem/HMem.h"

class LHMemPtr;

class LHMemHandle {
public:
  LHMemHandle() { init_hmem(); }
  LHMemHandle(const LHMemHandle& other);
  ~LHMemHandle() { Reset(); }
  // Takes a reference to the new block first, then drops the old one.
  LHMemHandle& operator=(const LHMemHandle& other);
  // The same from the handle of a locked pointer.
  LHMemHandle& AssignFromPtr(const LHMemPtr& ptr);
  // Drops the reference; no block afterwards.
  void Reset();

  // Adopts the reference that the caller holds on handle (from alloc_hmem, say), dropping the
  // one held before.
  void Attach(HMemHandleValue handle);
  HMemHandleValue Value() const { return m_handle; }
  bool IsNull() const { return m_handle == kHMemNoBlock; }

private:
  void AssignValue(HMemHandleValue handle);

  HMemHandleValue m_handle { kHMemNoBlock };
};
