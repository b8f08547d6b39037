#pragma once
// LFlagGuard: sets a flag (the window's busy flag, say) for a scope and gives it back its saved
// value when the scope ends, on every path.

class LFlagGuard {
public:
  explicit LFlagGuard(bool* flag, bool value = true) : m_flag(flag), m_saved(flag ? *flag : false)
  {
    if (m_flag)
      *m_flag = value;
  }
  ~LFlagGuard()
  {
    if (m_flag)
      *m_flag = m_saved;
  }
  LFlagGuard(const LFlagGuard&) = delete;
  LFlagGuard& operator=(const LFlagGuard&) = delete;

private:
  bool* m_flag;
  bool m_saved;
};
