/*
 * Keeps the list of sources in step with their connections: OnConnect and OnDisconnect maintain
 * it, and the destructor uses it to leave each source.
 */
#include "values/messages/LMsgReceiverMS.h"

#include "values/messages/LMsgSourceInterface.h"

LMsgReceiverMS::~LMsgReceiverMS()
{
  // No reallocation while the list shrinks.
  m_sources.SetGrowth(m_sources.GetSize());
  while (m_sources.GetSize() > 0) {
    const int last = m_sources.GetSize() - 1;
    LMsgSourceInterface* source = m_sources[last];
    // A source normally calls back through OnDisconnect and removes itself from the list.
    source->Disconnect(this);
    // The size is read again because the callback may have shortened the list. A source still in
    // last place is dropped here, so the loop moves on.
    const int size = m_sources.GetSize();
    if (size > 0 && m_sources[size - 1] == source)
      m_sources.Remove(m_sources.At(size - 1), 1);
  }
  m_sources.SetGrowthAndSize(0, 0);
}

bool LMsgReceiverMS::HasSource(const LMsgSourceInterface* source) const
{
  for (int i = 0; i < m_sources.GetSize(); ++i)
    if (m_sources[i] == source)
      return true;
  return false;
}

bool LMsgReceiverMS::OnConnect(LMsgSourceInterface* source)
{
  // A source is listed once, so one removal in OnDisconnect is enough.
  if (HasSource(source))
    return true;
  return m_sources.Append(source);
}

void LMsgReceiverMS::OnDisconnect(LMsgSourceInterface* source)
{
  for (int i = m_sources.GetSize() - 1; i >= 0; --i) {
    if (m_sources[i] == source) {
      m_sources.Remove(m_sources.At(i), 1);
      return;
    }
  }
}
