/*
 * Reads the process's priority class once, then switches between that and a second value, calling
 * the system only when the target changes.
 */
#include "system/modules/LPriorityClassSaver.h"

#include "platform/base/Process.h"

LPriorityClassSaver::LPriorityClassSaver(std::int32_t requested)
{
  m_saved = m_current = std::int32_t(GetPriorityClass(GetCurrentProcess()));
  m_raised = requested > m_saved ? requested : m_saved;
}

void LPriorityClassSaver::Set(bool raise)
{
  const std::int32_t target = raise ? m_raised : m_saved;
  if (target == m_current)
    return;
  SetPriorityClass(GetCurrentProcess(), DWORD(target));
  m_current = target;
}
