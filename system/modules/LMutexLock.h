#pragma once
// LMutexLock: unlocks an LMutex once when the scope ends. The code that makes the guard has
// locked the mutex already.

#include "system/modules/LMutex.h"

class LMutexLock {
public:
  explicit LMutexLock(LMutex* mutex) : m_mutex(mutex) {}
  ~LMutexLock()
  {
    if (m_mutex)
      m_mutex->Unlock();
  }
  LMutexLock(const LMutexLock&) = delete;
  LMutexLock& operator=(const LMutexLock&) = delete;

private:
  LMutex* m_mutex { nullptr };
};
