/*
 * Keeps the pump's state between frames without calling the player or the decoder. A block empties
 * once its bytes are sent, loop arithmetic maps player samples to show samples, and the three
 * resets nest, each clearing more.
 */
#include "beamscape/window/LBeamscapeSoundPump.h"

#include <algorithm>

namespace {

// Blocks are a fifth of a second.
constexpr int kBlocksPerSecond = 5;

} // namespace

bool LBeamscapeSoundPump::AllocBuffer() { return m_buffer || m_buffer.Alloc(kBufferBytes); }

void LBeamscapeSoundPump::SetBlockSize(std::int32_t rate, std::int32_t frame)
{
  if (rate <= 0 || frame <= 0) {
    m_size = 0;
    return;
  }
  m_size = std::min(rate / kBlocksPerSecond * frame, kBufferBytes);
  // The cap need not be a multiple of frame, and blocks must hold whole frames.
  m_size -= m_size % frame;
}

void LBeamscapeSoundPump::Sent(int bytes)
{
  m_sent += bytes;
  if (m_sent >= m_fill)
    EmptyBlock();
}

void LBeamscapeSoundPump::BeginLoop(std::int64_t at, std::int64_t first, std::int64_t samples)
{
  m_loopAt = at;
  m_loopFirst = first;
  m_loopSamples = samples;
  m_loopsHeard = 0;
}

std::int64_t LBeamscapeSoundPump::SampleAt(std::int64_t playerSample) const
{
  if (m_loopAt < 0 || playerSample < m_loopAt)
    return playerSample;
  // With loop start 1000, first 0 and length 400, player sample 1900 gives 900 % 400 = 100.
  return m_loopFirst + (playerSample - m_loopAt) % m_loopSamples;
}

bool LBeamscapeSoundPump::Hear(std::int64_t playerSample)
{
  if (m_loopAt < 0 || playerSample < m_loopAt)
    return false;
  // Counted from 1: 900 samples into 400-sample passes gives 2 + 1 = 3. Several passes begun at
  // once are told once.
  const std::int64_t passes = (playerSample - m_loopAt) / m_loopSamples + 1;
  if (passes <= m_loopsHeard)
    return false;
  m_loopsHeard = passes;
  m_loopHeard = true;
  return true;
}

void LBeamscapeSoundPump::Watch(std::uint32_t us, std::int64_t played, std::int64_t ahead)
{
  m_watching = true;
  m_watchUs = us;
  m_watchPlayed = played;
  m_watchAhead = ahead;
}

void LBeamscapeSoundPump::Reposition()
{
  EmptyBlock();
  m_loopAt = -1;
  m_loopsHeard = 0;
  m_previewAt = -1;
  m_previewSamples = 0;
  m_watching = false;
}

void LBeamscapeSoundPump::CloseShow()
{
  Reposition();
  m_loopHeard = false;
}

void LBeamscapeSoundPump::Stop()
{
  CloseShow();
  // With size 0, PumpSoundBlocks returns before writing.
  m_size = 0;
  m_startDue = false;
}
