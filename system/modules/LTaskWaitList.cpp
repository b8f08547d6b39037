/*
 * Links, unlinks and signals waiters under SysLock; the linked flag lets Wake and Remove come in
 * either order without unlinking twice.
 */
#include "system/modules/LTaskWaitList.h"

#include "system/modules/LMutex.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/LSysTask.h"

#include <type_traits>

// List nodes are read back as entries: the link is the first member of a standard-layout record.
static_assert(std::is_standard_layout_v<LTaskWaiter>);

void LTaskWaiter::Wake()
{
  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  if (linked) {
    link.Remove();
    linked = 0;
  }
  // A bit outside 0 to 31 cannot be shifted into the mask, so the entry is unlinked without a
  // signal.
  if (bit >= 0 && bit < 32)
    LSysTask::SendSignals(task, 1u << bit);
}

void LTaskWaitList::Add(LTaskWaiter* waiter)
{
  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  AddTail(&waiter->link);
  waiter->linked = 1;
}

void LTaskWaitList::Remove(LTaskWaiter* waiter)
{
  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  if (waiter->linked) {
    waiter->link.Remove();
    waiter->linked = 0;
  }
}

void LTaskWaitList::WakeAll()
{
  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  // The loop ends because Wake unlinks the head, which needs linked to be set on it.
  while (!IsEmpty())
    reinterpret_cast<LTaskWaiter*>(First())->Wake();
}
