#pragma once
// LPriorityClassSaver: remembers the process's priority class and switches between a raised
// class and the saved one. The long flows (Record, Convert, Write AVI) raise the priority for
// their run; the destructor returns to the saved class on every path out of the flow.

#include <cstdint>

class LPriorityClassSaver {
public:
  // saved = current = the process's class; raised = the numerically larger of saved and
  // requested (the flows request HIGH_PRIORITY_CLASS, 0x80).
  explicit LPriorityClassSaver(std::int32_t requested);
  ~LPriorityClassSaver() { Restore(); }
  LPriorityClassSaver(const LPriorityClassSaver&) = delete;
  LPriorityClassSaver& operator=(const LPriorityClassSaver&) = delete;

  // Switches the process to the raised (true) or saved (false) class; the system is asked only
  // when that differs from the current class.
  void Set(bool raise);
  void Restore() { Set(false); }

  std::int32_t Current() const { return m_current; }
  std::int32_t Raised() const { return m_raised; }
  std::int32_t Saved() const { return m_saved; }

private:
  std::int32_t m_current { 0 };
  std::int32_t m_raised { 0 };
  std::int32_t m_saved { 0 };
};
