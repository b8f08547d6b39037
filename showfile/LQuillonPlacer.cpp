#include "showfile/LQuillonPlacer.h"

#include <algorithm>
#include <iterator>

void LQuillonPlacer::Reset()
{
  m_keepDspTimes = false;
  m_showClock.Reset();
  for (LPlayClock& clock : m_recordClock)
    clock.Reset();
  std::fill(std::begin(m_lastImageTime), std::end(m_lastImageTime), 0);
  std::fill(std::begin(m_lastDspTime), std::end(m_lastDspTime), 0);
  std::fill(std::begin(m_clockOffset), std::end(m_clockOffset), 0);
  std::fill(std::begin(m_offsetTaken), std::end(m_offsetTaken), false);
  for (auto& row : m_slotMap)
    std::fill(std::begin(row), std::end(row), -1);
}

void LQuillonPlacer::Reconnected(int srv)
{
  if (Valid(srv))
    m_offsetTaken[srv] = false;
}

std::int64_t LQuillonPlacer::OffsetFor(int srv, const LDspImageInfo& info, std::uint32_t nowUs, bool& byArrival)
{
  byArrival = false;
  if (m_keepDspTimes)
    return 0;
  // A jump back on the DSP's own clock: it restarted, or plays its show again.
  const bool jumped = info.startUs < m_lastDspTime[srv] - kJumpBackUs;
  m_lastDspTime[srv] = info.startUs;
  if (m_offsetTaken[srv] && !jumped)
    return m_clockOffset[srv];
  m_offsetTaken[srv] = true;
  // The image has just been output: its end is the DSP's time now. The first image of the
  // recording sets the recording's clock.
  std::int64_t offset = 0;
  if (m_showClock.IsSet()) {
    const std::int64_t difference = m_showClock.ValueAt(nowUs) - info.endUs;
    if (difference > kClockToleranceUs || difference < -kClockToleranceUs) {
      offset = difference;
      byArrival = true;
      // The DSP's slots stay in time order: its images go on after what it gave before (its
      // record clock: the end of its last image, or the time of its last image without words).
      const LPlayClock& last = m_recordClock[srv];
      if (last.IsSet())
        offset = std::max(offset, last.Value() + kAfterLastUs - info.startUs);
      // A recording's clock still short of the image's length would move its start below 0.
      offset = std::max(offset, -info.startUs);
    }
  }
  m_clockOffset[srv] = offset;
  return offset;
}

void LQuillonPlacer::MoveClocks(int srv, std::int64_t end, std::uint32_t nowUs)
{
  m_recordClock[srv].Set(end, LPlayClock::kRealTime, nowUs);
  m_showClock.Set(end, LPlayClock::kRealTime, nowUs);
}

LQuillonPlacer::Times LQuillonPlacer::TimeImage(int srv, const LDspImageInfo& info, std::uint32_t nowUs)
{
  if (!Valid(srv))
    return {};
  Times times;
  const std::int64_t offset = OffsetFor(srv, info, nowUs, times.byArrival);
  // No time before 0, even for an image a little before the one that took the offset.
  times.start = std::max<std::int64_t>(info.startUs + offset, 0);
  times.end = std::max(info.endUs + offset, times.start);
  MoveClocks(srv, times.end, nowUs);
  return times;
}

LQuillonPlacer::Times LQuillonPlacer::TimedImage(int srv, const LDspImageInfo& info, std::int64_t start,
                                                  std::uint32_t nowUs)
{
  if (!Valid(srv))
    return {};
  // The offset is never below -startUs, so the start it gave tells it.
  const std::int64_t offset = start - info.startUs;
  if (!m_keepDspTimes) {
    m_lastDspTime[srv] = info.startUs;
    m_offsetTaken[srv] = true;
    m_clockOffset[srv] = offset;
  }
  Times times;
  times.start = start;
  times.end = std::max(info.endUs + offset, start);
  MoveClocks(srv, times.end, nowUs);
  return times;
}

std::int64_t LQuillonPlacer::TimeEmpty(int srv, std::uint32_t nowUs)
{
  if (!Valid(srv))
    return LPlayClock::kNotSet;
  LPlayClock& clock = m_recordClock[srv];
  clock.AdvanceTo(nowUs);
  return clock.Value();
}

void LQuillonPlacer::TimedEmpty(int srv, std::int64_t time, std::uint32_t nowUs)
{
  if (Valid(srv))
    m_recordClock[srv].Set(time, LPlayClock::kRealTime, nowUs);
}

int LQuillonPlacer::SlotForImage(int srv, int imageChannel, std::int64_t time)
{
  if (!Valid(srv) || imageChannel < 0 || imageChannel >= kMaxImageChannels)
    return -1;
  // A DSP whose times jumped back (restarted, or a new show, and kept on its own clock) starts
  // new slots, so that every slot's list stays in time order.
  if (time < m_lastImageTime[srv] - kJumpBackUs)
    std::fill(std::begin(m_slotMap[srv]), std::end(m_slotMap[srv]), -1);
  m_lastImageTime[srv] = time;
  return m_slotMap[srv][imageChannel];
}

void LQuillonPlacer::Assign(int srv, int imageChannel, int slot)
{
  if (Valid(srv) && imageChannel >= 0 && imageChannel < kMaxImageChannels)
    m_slotMap[srv][imageChannel] = slot;
}

int LQuillonPlacer::SlotOf(int srv, int imageChannel) const
{
  if (!Valid(srv) || imageChannel < 0 || imageChannel >= kMaxImageChannels)
    return -1;
  return m_slotMap[srv][imageChannel];
}

LQuillonPlacer::Change LQuillonPlacer::ChangeFor(const LQuillonIndex& list, std::int64_t time, bool empty)
{
  const int size = list.GetSize();
  return ChangeAfter(size > 0, size > 0 ? list[size - 1].time : 0, time, empty);
}

LQuillonPlacer::Change LQuillonPlacer::ChangeAfter(bool any, std::int64_t lastTime, std::int64_t time, bool empty)
{
  if (any && lastTime >= time)
    return empty ? Change::None : Change::Replace;
  return Change::Add;
}
