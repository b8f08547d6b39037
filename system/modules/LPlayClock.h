#pragma once
// LPlayClock: the running clock of playback. A position in the show, in microseconds, that
// advances with the microsecond clock (GetSysTimeUs readings) at an adjustable rate. The player
// reads it every frame and sets it when the user seeks, pauses or changes the speed and when the
// sound or the NetTimecode position corrects it. No lock: it is used on the user-interface
// thread.
//
// A difference between a reading and the reference is meaningful up to +-2^31 us (35.8 min);
// callers advance or set the clock at least once per frame.

#include <cstdint>

class LPlayClock {
public:
  // Rates are 16.16 fixed point.
  static constexpr std::int32_t kRealTime = 0x10000;
  static constexpr std::int64_t kNotSet = -1;

  LPlayClock() { Reset(); }

  // Not set (value -1), stopped, reference 0.
  void Reset();
  // value: position in microseconds at the reference (negative: not set); rate: 0x10000 is real
  // time, 0 stopped, 0x8000 half speed, negative backwards; reference: a GetSysTimeUs reading.
  void Set(std::int64_t value, std::int32_t rate, std::uint32_t reference);
  // The position at the GetSysTimeUs reading t; the value unchanged when not set.
  std::int64_t ValueAt(std::uint32_t t) const;
  // Folds the time since the reference into the value and makes t the new reference; nothing
  // when not set or at the reference.
  void AdvanceTo(std::uint32_t t);

  std::int64_t Value() const { return m_value; }
  std::int32_t Rate() const { return m_rate; }
  std::uint32_t Reference() const { return m_reference; }
  bool IsSet() const { return m_value >= 0; }

private:
  std::int64_t m_value { kNotSet };
  std::int32_t m_rate { 0 };
  std::uint32_t m_reference { 0 };
};
