#pragma once
// LBeamscapeSoundPump: what the visualisation window's sound pump keeps between frames. The
// window decodes the show's sound a block at a time and writes it into its sound player's ring
// (LBeamscapeTransport.cpp); this object holds the block, the loop a single show plays in the
// ring, what the last pump saw of the playing player, and whether the player is to start with the
// next frame shown.
//
// Who may reset what, in one place:
// - Reposition: the player's time line is set anew (a seek, a step, a hold, a start, a catch-up):
//   the block, the loop and the preview written into the ring are dropped, and the player is no
//   longer watched until the next pump has seen it. A start that is still due stays due.
// - CloseShow: the decoder of the show is closed (another show opens, or the sound stops): the
//   same, and a loop heard but not yet told is forgotten.
// - Stop: the player is gone: all of it, the block size and a due start included.
// Player samples are 64-bit sample frames on the player's time line (bytes played / frame size).
//
// UI thread only, as the window.

#include <cstdint>

#include "system/defines/amem/AMem.h"

class LBeamscapeSoundPump {
public:
  // The largest block: 0.2 s of 48 kHz stereo 16-bit.
  static constexpr int kBufferBytes = 38400;

  // ---- the block being written
  // The block's memory, kBufferBytes; false when out of memory. Kept once allocated.
  bool AllocBuffer();
  // A fifth of a second of the player's format (rate, bytes per frame), whole frames, at most
  // kBufferBytes.
  void SetBlockSize(std::int32_t rate, std::int32_t frame);
  int BlockSize() const { return m_size; }
  bool IsEmpty() const { return m_fill == 0; }
  // The memory a new block is decoded into; Filled(bytes) then makes it the block to write.
  char* NewBlock()
  {
    m_fill = 0;
    m_sent = 0;
    return m_buffer.Data();
  }
  void Filled(int bytes) { m_fill = bytes; }
  // The part of the block not yet taken by the player.
  const char* Unsent() const { return m_buffer.Data() + m_sent; }
  int UnsentBytes() const { return m_fill - m_sent; }
  // The player took bytes of the unsent part; a block taken whole is done.
  void Sent(int bytes);
  void EmptyBlock()
  {
    m_fill = 0;
    m_sent = 0;
  }

  // ---- a single show looping in the ring
  // From the player's sample at on, the ring holds the show from the decoder's sample first
  // again, a pass every samples samples (positive).
  void BeginLoop(std::int64_t at, std::int64_t first, std::int64_t samples);
  bool IsLoopWritten() const { return m_loopAt >= 0; }
  // -1 while no loop is written.
  std::int64_t LoopAt() const { return m_loopAt; }
  std::int64_t LoopFirst() const { return m_loopFirst; }
  std::int64_t LoopSamples() const { return m_loopSamples; }
  // Passes begun in what the player has played.
  std::int64_t LoopsHeard() const { return m_loopsHeard; }
  // The decoder's sample that the player's sample holds.
  std::int64_t SampleAt(std::int64_t playerSample) const;
  // The player has played up to its sample: true when that began a pass not heard before, which
  // TakeLoopHeard then tells once.
  bool Hear(std::int64_t playerSample);
  bool TakeLoopHeard()
  {
    const bool heard = m_loopHeard;
    m_loopHeard = false;
    return heard;
  }

  // ---- what the last pump saw of the playing player
  // At clock reading us (microseconds) the player had played its sample played, with ahead
  // samples written beyond it.
  void Watch(std::uint32_t us, std::int64_t played, std::int64_t ahead);
  void StopWatching() { m_watching = false; }
  bool IsWatching() const { return m_watching; }
  std::uint32_t WatchUs() const { return m_watchUs; }
  std::int64_t WatchPlayed() const { return m_watchPlayed; }
  std::int64_t WatchAhead() const { return m_watchAhead; }

  // ---- the block a seek plays while the sound is held (a press on the frame bar pauses and seeks)
  // From the player's sample at on, samples samples of the new position's sound, then silence.
  void SetPreview(std::int64_t at, std::int64_t samples)
  {
    m_previewAt = at;
    m_previewSamples = samples;
  }
  // -1 while none is written.
  std::int64_t PreviewAt() const { return m_previewAt; }
  std::int64_t PreviewSamples() const { return m_previewSamples; }

  // ---- the player starts with the next frame shown
  void SetStartDue(bool due) { m_startDue = due; }
  bool IsStartDue() const { return m_startDue; }
  bool TakeStartDue()
  {
    const bool due = m_startDue;
    m_startDue = false;
    return due;
  }

  // ---- resets
  void Reposition();
  void CloseShow();
  void Stop();

private:
  AMem<char> m_buffer;
  int m_size { 0 };
  // Bytes decoded into the block, and bytes of it the player has taken.
  int m_fill { 0 };
  int m_sent { 0 };

  std::int64_t m_loopAt { -1 };
  std::int64_t m_loopFirst { 0 };
  std::int64_t m_loopSamples { 0 };
  std::int64_t m_loopsHeard { 0 };
  bool m_loopHeard { false };

  // A frame longer than the samples ahead ran the player through all it held and on into what it
  // had played before (the ring loops), which its counters cannot tell.
  bool m_watching { false };
  std::uint32_t m_watchUs { 0 };
  std::int64_t m_watchPlayed { 0 };
  std::int64_t m_watchAhead { 0 };

  std::int64_t m_previewAt { -1 };
  std::int64_t m_previewSamples { 0 };

  // A player opened or kept for a show plays once the show's first frame is shown: the work of
  // that frame would otherwise be heard as sound that runs on while the picture still waits.
  bool m_startDue { false };
};
