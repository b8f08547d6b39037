#pragma once
// LHandleHolder: owns one kernel handle and closes it when destroyed.

#include "platform/base/Handles.h"

class LHandleHolder {
public:
  struct EventTag {};
  static constexpr EventTag kEvent {};

  // Holds a new unnamed auto-reset event, not signalled.
  explicit LHandleHolder(EventTag) : m_handle(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
  // Takes over a handle (may be null).
  explicit LHandleHolder(HANDLE handle) : m_handle(handle) {}
  ~LHandleHolder()
  {
    if (m_handle)
      CloseHandle(m_handle);
  }
  LHandleHolder(const LHandleHolder&) = delete;
  LHandleHolder& operator=(const LHandleHolder&) = delete;

  HANDLE Handle() const { return m_handle; }

private:
  HANDLE m_handle { nullptr };
};
