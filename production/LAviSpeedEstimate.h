#pragma once
// LAviSpeedEstimate: how fast a Write AVI run makes its frames, for the speed and the time
// remaining that its status shows. The run tells it of every frame with the tick it began at;
// a measurement spans at least 500 ticks and 10 frames, the first is taken as it is and every
// later one is averaged half and half with the estimate so far, so that the figure settles
// without lagging far behind a change of pace.
//
// A plain value kept by the run on the user-interface thread.

#include <cstdint>

class LAviSpeedEstimate {
public:
  static constexpr std::uint32_t kMinTicks = 500;
  static constexpr std::int64_t kMinFrames = 10;

  // One more frame, at tick now (GetSysTicks). The first frame only starts the measurement.
  void Frame(std::uint32_t now);
  // Frames per tick; -1 until the first measurement has ended.
  double Speed() const { return m_speed; }

private:
  double m_speed { -1.0 };
  std::int64_t m_frames { 0 };
  std::uint32_t m_start { 0 };
  bool m_measuring { false };
};
