#pragma once
// Wait lists: a task that blocks until some state changes puts an LTaskWaiter (usually on its
// stack) on an LTaskWaitList and waits for its signal bit; whoever changes the state wakes the
// list. Lists and entries are guarded by SysLock.

#include <cstdint>

#include "system/defines/LList.h"

class LSysTask;

struct LTaskWaiter {
  LListNode link;
  LSysTask* task { nullptr };
  std::int32_t bit { 0 };      // the signal bit number the task waits for
  std::uint16_t unused { 0 };
  std::uint16_t linked { 0 };  // set while the entry is on a list

  // Unlinks the entry when it is linked, then sends its task the signal 1 << bit. Takes SysLock.
  void Wake();
};

class LTaskWaitList : public LListHead {
public:
  // Links the entry at the end of the list and marks it linked. Takes SysLock.
  void Add(LTaskWaiter* waiter);
  // Unlinks the entry when it is still linked (a waiter that gave up). Takes SysLock.
  void Remove(LTaskWaiter* waiter);
  // Wakes the first entry until the list is empty. Takes SysLock.
  void WakeAll();
};
