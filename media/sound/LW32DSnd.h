#pragma once
// LW32DSnd: plays a PCM stream through one looping secondary sound buffer used as a ring. The
// caller pushes bytes as they are decoded; two 64-bit byte counters on the stream's own time
// line (played, written) give the caller its playback clock. written - played bytes wait in the
// ring; the byte at the write offset will be heard at stream position written.
//
// Used from one thread (the player's user-interface thread); no lock. Device failures make an
// operation return false or -1 without a message: callers word their own.

#include <cstdint>

#include "platform/sound/DSound.h"

class LW32DSnd {
public:
  LW32DSnd() = default;
  virtual ~LW32DSnd();
  LW32DSnd(const LW32DSnd&) = delete;
  LW32DSnd& operator=(const LW32DSnd&) = delete;

  // Creates the device (null GUID: the default) at the priority level for the window (null:
  // the console's window) and asks for the primary format.
  bool Open(HWND window, std::int32_t rate, std::int32_t channels, std::int32_t bits, const GUID* device);
  bool SetPrimaryFormat(std::int32_t rate, std::int32_t channels, std::int32_t bits);
  // The ring: size bytes rounded up to whole frames, five seconds when size < 1. A failure
  // releases the device too, so the caller must Open again.
  bool CreateStreamBuffer(std::int32_t rate, std::int32_t channels, std::int32_t bits, DWORD extraFlags,
                          std::int32_t size);

  // Bytes taken (whole frames, never between the play and the write cursor), 0 when nothing
  // fits, -1 on a failure. After ContinueAfter, the data's beginning that the ring holds already
  // counts as taken.
  std::int32_t Write(const void* data, std::int32_t length);
  // Playing starts once a tenth of a second is buffered; until then the request is recorded.
  bool Play(bool loop);
  bool Stop();

  // The two counters; -1 for both and false on a failure or without a buffer.
  bool GetPosition(std::int64_t& played, std::int64_t& written);
  // Moves the stream time line to position. Without restart or clear a playing ring goes on
  // without a gap: the bytes up to a fifth of a second past the write cursor still play, and the
  // next byte written is heard at the written counter afterwards; a ring that is not playing
  // starts with the next byte written, heard at position. Otherwise the ring restarts at
  // position (silenced with clear).
  bool SetPosition(std::int64_t position, bool restart, bool clear);
  // The same without restart or clear, but without the fifth of a second: the sound the ring
  // plays goes on, renamed so that the play cursor's byte is position, and the next byte written
  // goes right at the write cursor, heard within the device's own lead. For a caller that writes
  // at once: a write that comes later finds the ring run dry.
  bool ContinueAt(std::int64_t position);
  // A new place for a playing ring, without stopping the device (a stop and start would let a
  // device period of silence through): the ring plays on what it holds until the next write,
  // which goes at the device's write cursor as it finds it and is heard at position; the bytes
  // the device still plays before it are not counted, so the played counter stands on position
  // until its first byte is played. That write silences the ring after what it wrote. With cut,
  // what the ring holds is silenced at once from a twentieth of a second past the write cursor,
  // so that it stops soon also when nothing is written. Both counters stand on position. A ring
  // that is not playing restarts at position, silenced.
  bool MoveTo(std::int64_t position, bool cut);
  // For a playing ring that holds the sound to go on with up to the written counter soundEnd
  // (silence after it): it plays on, both counters kept, and the next byte written follows that
  // sound, so nothing of it is written again and nothing is skipped. When the device already
  // takes bytes past soundEnd, or will before a twentieth of a second more has passed, or soundEnd
  // lies beyond what was written, the device is not stopped either (a stop and start would let a
  // device period of silence through): the next write goes at its write cursor as the write finds
  // it, heard as the sample after what the device plays up to there (the sound up to that place,
  // at most up to soundEnd); the written counter names that place as it stands now, and the write
  // skips the part of its data that the device has taken meanwhile. What the ring held past the
  // write is silenced. A ring that is not playing starts afresh where it stands, silenced. False
  // only without a ring or when the device fails.
  bool ContinueAfter(std::int64_t soundEnd);
  // Lets a playing ring play on what it holds up to as far again past the device's write cursor
  // as the write cursor leads the play cursor (what the device takes in its next period; the
  // written counter at most), and silences the rest at once, so that its sound ends there whatever
  // is written next: end is that stream position. A write that comes at once, placed at the write
  // cursor (MoveTo), still follows that sound without a gap. The counters are kept: what was
  // written after end is silence now (ContinueAfter goes on right behind the sound). A ring that is
  // not playing, or whose next write is placed at the write cursor already, keeps nothing past its
  // write cursor, and end is the position the device plays up to there. False without a ring or
  // when the device fails.
  bool HoldAfter(std::int64_t& end);
  // Whether the device plays anything but silence before a byte written now could be heard: the
  // bytes from its play cursor to its write cursor. Stopped then, it would cut that sound short.
  bool IsSounding();
  // Adds bytes to both counters; the ring is not touched.
  bool AdvancePosition(std::int64_t bytes);
  bool GetStatus(DWORD& status);

  // Stops, puts both counters on position when setPosition (else played = written), empties
  // the ring offsets (and silences it with clear) and plays again by the starting rule.
  bool Restart(bool clear, bool setPosition, std::int64_t position);
  bool RestoreIfLost();
  // Counts the bytes played since the last update and restarts after an underrun; hands out
  // the cursors where asked (either may be null).
  bool UpdatePosition(DWORD* playCursor, DWORD* writeCursor);

  void ReleaseBuffer();
  void Release();

  std::int32_t GetBytesPerFrame() const { return m_bytesPerFrame; }
  std::int32_t GetBufferSize() const { return m_bufferSize; }
  std::int32_t GetStartThreshold() const { return m_startThreshold; }
  std::int32_t GetHighWaterMark() const { return m_highWaterMark; }
  std::int32_t GetUnderruns() const { return m_underruns; }
  bool IsPlayRequested() const { return m_playRequested; }
  bool IsPlaying() const { return m_playing; }
  bool IsCooperativeLevelSet() const { return m_cooperativeLevelSet; }
  bool HasBuffer() const { return m_buffer != nullptr; }
  const WAVEFORMATEX& GetPrimaryFormatObtained() const { return m_primaryFormatObtained; }
  const WAVEFORMATEX& GetBufferFormat() const { return m_bufferFormat; }

private:
  // Starts the buffer when play is requested, it is not playing and a start threshold of
  // bytes waits; false only when starting fails.
  bool StartIfReady();
  // SetPosition and ContinueAt: without restart, the next byte written goes margin bytes past
  // the write cursor of a playing ring.
  bool Reposition(std::int64_t position, bool restart, bool clear, std::int64_t margin);
  // (value) modulo the buffer size, in 0 .. size - 1.
  std::int64_t RingMod(std::int64_t value) const;
  // Fills bytes of the ring from offset with silence (wrapping); nothing when bytes < 1.
  void Silence(std::int64_t offset, std::int64_t bytes);

  IDirectSound* m_device { nullptr };
  WAVEFORMATEX m_primaryFormatRequested {};
  WAVEFORMATEX m_primaryFormatObtained {};
  bool m_cooperativeLevelSet { false };
  IDirectSoundBuffer* m_buffer { nullptr };
  IDirectSoundNotify* m_notify { nullptr };
  WAVEFORMATEX m_bufferFormat {};
  // Signalled by the buffer when it stops; nothing waits on it.
  HANDLE m_stopEvent { nullptr };
  std::int32_t m_bytesPerFrame { 4 };
  std::int32_t m_bufferSize { 0 };
  std::int32_t m_startThreshold { 0 };
  std::int32_t m_highWaterMark { 0 };
  std::int32_t m_underruns { 0 };
  bool m_playRequested { false };
  bool m_looping { false };
  bool m_playing { false };
  std::int64_t m_played { 0 };
  std::int32_t m_lastPlayCursor { 0 };
  std::int64_t m_written { 0 };
  std::int32_t m_writeOffset { 0 };
  // MoveTo waits for the next write to place its sound; the write offset means nothing meanwhile.
  bool m_moveDue { false };
  // Bytes the device plays before the played counter's byte: the sound before a move, between the
  // play and the write cursor where the move placed its first byte. Not counted as played.
  std::int64_t m_leadIn { 0 };
  // ContinueAfter waits for the next write to place what follows the sound the ring holds up to
  // the written counter m_followEnd; the played counter stops there meanwhile.
  bool m_followDue { false };
  std::int64_t m_followEnd { 0 };
};
