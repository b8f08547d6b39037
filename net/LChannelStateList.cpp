/*
 * Keeps per-channel preview states that share one parameter table while each has its own image;
 * Reserve grows the list on demand, and both setters go through it.
 */
#include "net/LChannelStateList.h"

void LChannelStateList::Clear() { m_states.Reset(0, kGrowth); }

bool LChannelStateList::Reserve(int index)
{
  if (index < 0 || index >= kMaxImageChannels)
    return false;
  const int size = m_states.GetSize();
  if (index < size)
    return true;
  if (!m_states.SetSize(index + 1))
    return false;
  // New entries take the table of entry 0, so growing from 2 to 5 gives entries 2 to 4 the shared
  // table and no image.
  const AMem<LChannelParamsTable> table = size > 0 ? m_states[0].params : AMem<LChannelParamsTable>();
  for (int i = size; i <= index; ++i) {
    m_states[i].AssignParams(table);
    m_states[i].AssignImage(AMem<LDspImage>());
  }
  return true;
}

bool LChannelStateList::SetParams(int ch, int subCh, const LChannelParams& params)
{
  // The change goes into a fresh copy, since other holders may still share the old table.
  AMem<LChannelParamsTable> table;
  if (!table.Alloc(1) || !Reserve(0))
    return false;
  if (m_states[0].params)
    *table = *m_states[0].params;
  table->Set(ch, subCh, params);
  for (int i = 0; i < m_states.GetSize(); ++i)
    m_states[i].AssignParams(table);
  return true;
}

bool LChannelStateList::SetImage(int imageChannel, const AMem<LDspImage>& image)
{
  if (!Reserve(imageChannel))
    return false;
  m_states[imageChannel].AssignImage(image);
  return true;
}
