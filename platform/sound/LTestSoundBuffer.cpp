/*
 * Simulates a playing buffer without any audio thread: bytes are consumed when a test calls
 * Advance, or when elapsed clock time is turned into frames. CatchUpLocked does the latter, and
 * the buffer calls overridden here run it before the base method, so they see the state as of now.
 * With a period set, sound moves in whole periods and goes on as silence while stopped; without
 * one it moves frame by frame. Both ways end in AdvanceLocked, which can also record what was
 * played.
 */
#include "platform/sound/LTestSoundBuffer.h"

#include <utility>

#include "platform/base/Clock.h"

namespace {

constexpr std::uint64_t kMicrosecondsPerSecond = 1000000;

} // namespace

LTestSoundBuffer::LTestSoundBuffer(LDSoundDevice* device, const WAVEFORMATEX& format, DWORD bytes, DWORD flags)
  : LDSoundBuffer(device, format, bytes, flags)
{
}

void LTestSoundBuffer::SetCursors(DWORD playCursor, DWORD writeCursor)
{
  std::lock_guard guard(m_lock);
  m_playCursor = playCursor % Size();
  m_writeCursor = writeCursor % Size();
}

DWORD LTestSoundBuffer::Advance(DWORD bytes)
{
  std::lock_guard guard(m_lock);
  return AdvanceLocked(bytes);
}

// Needs m_lock held. Returns fewer bytes than asked, or 0, when the buffer is stopped or reaches
// its end without looping.
DWORD LTestSoundBuffer::AdvanceLocked(std::uint64_t bytes)
{
  // In pieces of at most one ring: the cursors land where the whole stretch would put them.
  std::uint64_t played = 0;
  while (bytes > 0 && m_playing) {
    const DWORD piece = static_cast<DWORD>(bytes < Size() ? bytes : Size());
    BYTE* out = nullptr;
    const std::size_t kept = m_played.size();
    // The record grows first so that ConsumeLocked can write straight into it, and is then cut
    // back to the bytes really taken.
    if (m_keepPlayed) {
      m_played.resize(kept + piece);
      out = m_played.data() + kept;
    }
    const DWORD taken = ConsumeLocked(out, piece);
    if (m_keepPlayed)
      m_played.resize(kept + taken);
    // Moving by the same amount as the play cursor keeps the distance chosen in SetCursors. The
    // 64-bit sum cannot overflow before the remainder is taken.
    m_writeCursor = static_cast<DWORD>((std::uint64_t(m_writeCursor) + taken) % Size());
    played += taken;
    bytes -= piece;
    if (taken < piece)
      break;
  }
  return static_cast<DWORD>(played);
}

void LTestSoundBuffer::FollowClock(bool on)
{
  std::lock_guard guard(m_lock);
  // Only switching from off to on restarts the count; a repeated call must not drop time that is
  // still to be played.
  if (on && !m_followClock) {
    m_followSince = clock_now_us();
    m_followRemainder = 0;
  }
  m_followClock = on;
}

bool LTestSoundBuffer::IsFollowingClock() const
{
  std::lock_guard guard(m_lock);
  return m_followClock;
}

void LTestSoundBuffer::SetPeriod(DWORD bytes)
{
  std::lock_guard guard(m_lock);
  // Time already passed is played under the old period before the new one applies.
  CatchUpLocked();
  // Rounds down to whole frames: 1023 bytes with 4-byte frames become 1020. Less than one frame
  // becomes 0, which means no periods.
  m_periodBytes = bytes - bytes % Format().nBlockAlign;
  m_periodFramesPassed = 0;
}

void LTestSoundBuffer::KeepPlayed(bool on)
{
  std::lock_guard guard(m_lock);
  // Bytes due before the switch are handled under the old setting, so the record starts or ends at
  // this moment.
  CatchUpLocked();
  m_keepPlayed = on;
}

std::vector<BYTE> LTestSoundBuffer::TakePlayed()
{
  std::lock_guard guard(m_lock);
  CatchUpLocked();
  // Leaves the record empty, so the next call returns only what was played since.
  return std::exchange(m_played, {});
}

void LTestSoundBuffer::CatchUpLocked()
{
  if (!m_followClock)
    return;
  const std::uint64_t now = clock_now_us();
  // A clock that stepped back counts as no time passed.
  const std::uint64_t elapsed = now > m_followSince ? now - m_followSince : 0;
  // Moved on even when the check below returns early, so that time is not played later.
  m_followSince = now;
  // A device of periods runs on while the buffer is stopped; a lost one has no output.
  if ((!m_playing && m_periodBytes == 0) || m_lost)
    return;
  const WAVEFORMATEX& format = Format();
  // elapsed x rate stays far inside 64 bits for any step a test makes (hours at 200 kHz).
  const std::uint64_t scaled = elapsed * format.nSamplesPerSec + m_followRemainder;
  const std::uint64_t frames = scaled / kMicrosecondsPerSecond;
  // The fraction of a frame is carried over. At 22050 Hz, 1000 us scale to 22050000, which is 22
  // frames with 50000 left for the next call; dropping it would make playback lag.
  m_followRemainder = scaled % kMicrosecondsPerSecond;
  if (m_periodBytes == 0) {
    AdvanceLocked(frames * format.nBlockAlign);
    return;
  }
  const std::uint64_t periodFrames = m_periodBytes / format.nBlockAlign;
  m_periodFramesPassed += frames;
  // With periods of 256 frames, 600 frames play two periods and leave 88 waiting. If the buffer
  // ends in the first period, the loop stops at 344 and the second period is counted as silence
  // below.
  for (; m_periodFramesPassed >= periodFrames && m_playing; m_periodFramesPassed -= periodFrames) {
    // A buffer played once may end inside the period: silence fills it.
    const DWORD taken = AdvanceLocked(m_periodBytes);
    if (m_keepPlayed)
      m_played.insert(m_played.end(), m_periodBytes - taken, SilenceByte());
  }
  // Stopped, it plays silence for the periods left.
  const std::uint64_t silent = m_periodFramesPassed / periodFrames;
  m_periodFramesPassed %= periodFrames;
  if (m_keepPlayed)
    m_played.insert(m_played.end(), silent * m_periodBytes, SilenceByte());
}

HRESULT LTestSoundBuffer::StartOutput()
{
  // The lock is taken here because the output hooks are called without it.
  std::lock_guard guard(m_lock);
  // Playing starts now: the time the buffer stood still does not count. A device of periods
  // goes on with the period it is in.
  if (m_periodBytes == 0) {
    m_followSince = clock_now_us();
    m_followRemainder = 0;
  }
  return DS_OK;
}

HRESULT LTestSoundBuffer::GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor)
{
  {
    // The inner scope gives the lock back before the base method is entered, since one thread
    // cannot take a std::mutex twice.
    std::lock_guard guard(m_lock);
    CatchUpLocked();
  }
  return LDSoundBuffer::GetCurrentPosition(playCursor, writeCursor);
}

HRESULT LTestSoundBuffer::GetStatus(DWORD* status)
{
  {
    std::lock_guard guard(m_lock);
    CatchUpLocked();
  }
  return LDSoundBuffer::GetStatus(status);
}

HRESULT LTestSoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags)
{
  {
    std::lock_guard guard(m_lock);
    CatchUpLocked();
  }
  return LDSoundBuffer::Play(reserved, priority, flags);
}

HRESULT LTestSoundBuffer::SetCurrentPosition(DWORD position)
{
  {
    std::lock_guard guard(m_lock);
    // Time up to now is played from the old position before the cursor jumps.
    CatchUpLocked();
  }
  return LDSoundBuffer::SetCurrentPosition(position);
}

HRESULT LTestSoundBuffer::Stop()
{
  {
    std::lock_guard guard(m_lock);
    // Bytes due before the stop are consumed first, so the play cursor stands where playback had
    // got to.
    CatchUpLocked();
  }
  return LDSoundBuffer::Stop();
}

void LTestSoundBuffer::Lose()
{
  std::lock_guard guard(m_lock);
  // Must come before LoseLocked, because a lost buffer no longer catches up.
  CatchUpLocked();
  LoseLocked();
}

void LTestSoundBuffer::CursorsLocked(DWORD& playCursor, DWORD& writeCursor) const
{
  playCursor = m_playCursor;
  // Without periods the test's own write cursor is reported. With them it leads by one period: in
  // a ring of 4096 bytes, play cursor 3584 and period 1024 give 4608 % 4096 = 512.
  if (m_periodBytes == 0)
    writeCursor = m_writeCursor;
  else
    writeCursor = m_playing ? (m_playCursor + m_periodBytes) % Size() : m_playCursor;
}

// Reads the cursor without catching up, so a buffer that follows the clock shows where the last
// catch-up left it.
DWORD LTestSoundBuffer::PlayCursor() const
{
  std::lock_guard guard(m_lock);
  return m_playCursor;
}

DWORD LTestSoundBuffer::WriteCursor() const
{
  std::lock_guard guard(m_lock);
  return m_writeCursor;
}

bool LTestSoundBuffer::IsPlaying() const
{
  std::lock_guard guard(m_lock);
  return m_playing;
}

bool LTestSoundBuffer::IsLooping() const
{
  std::lock_guard guard(m_lock);
  return m_looping;
}

bool LTestSoundBuffer::IsLost() const
{
  std::lock_guard guard(m_lock);
  return m_lost;
}

std::vector<BYTE> LTestSoundBuffer::Contents(DWORD offset, DWORD bytes)
{
  std::lock_guard guard(m_lock);
  std::vector<BYTE> out;
  out.reserve(bytes);
  // Reading wraps at the end of the ring: offset 4094 in 4096 bytes gives bytes 4094, 4095, 0 and
  // 1.
  for (DWORD i = 0; i < bytes; ++i)
    out.push_back(Memory()[(std::uint64_t(offset) + i) % Size()]);
  return out;
}
