#pragma once
// LTestSoundBuffer: a secondary buffer whose cursors the test sets. Its write cursor is kept
// apart from the play cursor, so a test can report any pair the hardware could (a jitter, a
// cursor that ran past the data). SetCurrentPosition puts both cursors on the position, as a
// stopped device reports them.

#include "platform/sound/LDSoundBuffer.h"

class LTestSoundBuffer : public LDSoundBuffer {
public:
  LTestSoundBuffer(LDSoundDevice* device, const WAVEFORMATEX& format, DWORD bytes, DWORD flags);

  // The cursors GetCurrentPosition reports from now on (taken modulo the size).
  void SetCursors(DWORD playCursor, DWORD writeCursor);
  // Plays bytes as the hardware would: the play cursor consumes them (a buffer played without
  // looping stops at its end) and the write cursor moves as far. Returns the bytes played.
  DWORD Advance(DWORD bytes);
  // The output is lost: the buffer stops and reports DSBSTATUS_BUFFERLOST until Restore.
  void Lose();

  DWORD PlayCursor() const;
  DWORD WriteCursor() const;
  bool IsPlaying() const;
  bool IsLooping() const;
  bool IsLost() const;
  // A copy of the ring's bytes.
  std::vector<BYTE> Contents(DWORD offset, DWORD bytes);

private:
  ~LTestSoundBuffer() override = default;

  void CursorsLocked(DWORD& playCursor, DWORD& writeCursor) const override;
  void PlayCursorSetLocked(DWORD position) override { m_writeCursor = position; }

  DWORD m_writeCursor { 0 };
};
