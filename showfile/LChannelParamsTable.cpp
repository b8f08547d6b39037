/*
 * Guards access to the channel records: Set and Get share one range check, so no index pair
 * reaches outside the array.
 */
#include "showfile/LChannelParamsTable.h"

namespace {
bool InTable(int ch, int subCh)
{
  return ch >= 0 && ch < LChannelParamsTable::kChannels && subCh >= 0 && subCh < LChannelParamsTable::kSubChannels;
}
} // namespace

void LChannelParamsTable::SetDefaults()
{
  for (auto& row : m_params)
    for (auto& params : row)
      params.SetDefaults(true);
}

bool LChannelParamsTable::Set(int ch, int subCh, const LChannelParams& params)
{
  if (!InTable(ch, subCh))
    return false;
  m_params[ch][subCh] = params;
  return true;
}

const LChannelParams& LChannelParamsTable::Get(int ch, int subCh) const
{
  // The fallback keeps the returned reference valid, but the caller cannot tell it from a real
  // hit.
  return InTable(ch, subCh) ? m_params[ch][subCh] : m_params[0][0];
}
