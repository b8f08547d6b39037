#include "system/modules/LPlayClock.h"

void LPlayClock::Reset() { Set(kNotSet, 0, 0); }

void LPlayClock::Set(std::int64_t value, std::int32_t rate, std::uint32_t reference)
{
  m_value = value;
  m_rate = rate;
  m_reference = reference;
}

std::int64_t LPlayClock::ValueAt(std::uint32_t t) const
{
  if (m_value < 0)
    return m_value;
  // Taken as signed, so that the 32-bit clock's wrap between the two readings does not matter.
  const std::int32_t d = std::int32_t(t - m_reference);
  if (d == 0)
    return m_value;
  // Division truncates toward zero, as the playback position has always been computed.
  return m_value + (std::int64_t(m_rate) * d) / 65536;
}

void LPlayClock::AdvanceTo(std::uint32_t t)
{
  if (m_value < 0 || t == m_reference)
    return;
  m_value = ValueAt(t);
  m_reference = t;
}
