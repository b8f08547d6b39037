#include "production/LAviSpeedEstimate.h"

void LAviSpeedEstimate::Frame(std::uint32_t now)
{
  ++m_frames;
  if (!m_measuring) {
    m_frames = 0;
    m_start = now;
    m_measuring = true;
    return;
  }
  // The tick counter wraps; the distance is taken in its own width.
  const std::uint32_t passed = now - m_start;
  if (passed < kMinTicks || m_frames < kMinFrames)
    return;
  const double rate = double(m_frames) / double(passed);
  m_speed = m_speed > 0.0 ? 0.5 * rate + 0.5 * m_speed : rate;
  m_frames = 0;
  m_start = now;
}
