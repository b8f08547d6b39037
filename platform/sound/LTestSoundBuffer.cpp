#include "platform/sound/LTestSoundBuffer.h"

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
  const DWORD played = ConsumeLocked(nullptr, bytes);
  m_writeCursor = static_cast<DWORD>((std::uint64_t(m_writeCursor) + played) % Size());
  return played;
}

void LTestSoundBuffer::Lose()
{
  std::lock_guard guard(m_lock);
  LoseLocked();
}

void LTestSoundBuffer::CursorsLocked(DWORD& playCursor, DWORD& writeCursor) const
{
  playCursor = m_playCursor;
  writeCursor = m_writeCursor;
}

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
  for (DWORD i = 0; i < bytes; ++i)
    out.push_back(Memory()[(std::uint64_t(offset) + i) % Size()]);
  return out;
}
