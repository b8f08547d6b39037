#pragma once
// LTestSoundBuffer: a secondary buffer whose cursors the test sets. Its write cursor is kept
// apart from the play cursor, so a test can report any pair the hardware could (a jitter, a
// cursor that ran past the data). SetCurrentPosition puts both cursors on the position, as a
// stopped device reports them.
//
// In the clock-following mode the buffer plays by itself, as a device would: while it plays, its
// play cursor moves with the process clock (platform/base/Clock.h) at the buffer's byte rate, in
// whole frames, and the write cursor moves as far. The cursors catch up whenever the buffer is
// asked for them, its status, or is started, stopped or repositioned, so a test that steps the
// virtual clock hears exactly the stepped time played.
//
// A device may also run in periods, as a real one does: it then takes a whole period from the
// play cursor each time one has passed, its write cursor leads by a period while it plays, and it
// runs on while the buffer is stopped, playing a period of silence each time.

#include <cstdint>
#include <vector>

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
  // Switches the clock-following mode; a playing buffer starts following from now on.
  void FollowClock(bool on);
  bool IsFollowingClock() const;
  // Runs the device in periods of bytes (whole frames; 0, as made: byte by byte). The write cursor
  // of SetCursors then counts no more.
  void SetPeriod(DWORD bytes);
  // Keeps the bytes the buffer plays from now on, in the order they sound, until taken: what a
  // listener hears.
  void KeepPlayed(bool on);
  std::vector<BYTE> TakePlayed();

  HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override;
  HRESULT GetStatus(DWORD* status) override;
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
  HRESULT SetCurrentPosition(DWORD position) override;
  HRESULT Stop() override;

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
  HRESULT StartOutput() override;

  // With m_lock held: plays what the clock says has sounded since the last catch-up.
  void CatchUpLocked();
  DWORD AdvanceLocked(std::uint64_t bytes);

  DWORD m_writeCursor { 0 };
  bool m_followClock { false };
  // Clock reading (microseconds) up to which the following buffer has played, and the part of
  // a frame that time left over (in frames x 1,000,000), so that steps of any size add up.
  std::uint64_t m_followSince { 0 };
  std::uint64_t m_followRemainder { 0 };
  DWORD m_periodBytes { 0 };
  // Frames of the current period that have passed.
  std::uint64_t m_periodFramesPassed { 0 };
  bool m_keepPlayed { false };
  std::vector<BYTE> m_played;
};
