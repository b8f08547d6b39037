#pragma once
// LQuillonPlacer: what a recording decides for every image it takes: the slot that keeps it and
// its time on the recording's clock. The recorder (LQuillonStream) asks as the DSPs' images
// arrive; the completion of a recording whose program was killed (LQuillonRecordReplay) asks
// again of the records the file holds, in the order they were written, so that a completed show
// holds its images where Stop would have put them.
//
// A DSP's images keep the times of its own clock while that clock is within kClockToleranceUs of
// the recording's (the end of the last image taken, running on since); a DSP further away has its
// times moved onto the recording's clock by an offset taken from its first image, after it
// reconnects and after its clock jumps back by more than kJumpBackUs (it restarted, or plays its
// show again); its images then go on after what it gave before. Its slots stay in time order: an
// image no later than its slot's last replaces that entry, and a DSP whose times, moved, still go
// back by more than kJumpBackUs starts new slots. An image without words has no time of its own:
// it takes the time of its DSP's record clock (the end of its last image, running on since).
//
// Times of arrival are GetSysTimeUs readings (microseconds that wrap at 32 bits). No lock of its
// own: the stream's lock guards it.

#include <cstdint>

#include "showfile/LDspImage.h"
#include "showfile/LQuillonIndex.h"
#include "system/modules/LPlayClock.h"

class LQuillonPlacer {
public:
  static constexpr int kMaxServers = 32;
  static constexpr int kMaxImageChannels = 32;
  // A DSP's image earlier than its last by more than this on the recording's clock forgets its
  // slots; its own clock going back by more than this is taken as a restart.
  static constexpr std::int64_t kJumpBackUs = 2000000;
  // A DSP whose clock is further than this from the recording's has its images moved onto the
  // recording's clock; one within it keeps its own times.
  static constexpr std::int64_t kClockToleranceUs = 2000000;
  // A DSP whose clock is taken afresh goes on at least this long after its last image (a
  // millisecond, which the compressed index tells apart).
  static constexpr std::int64_t kAfterLastUs = 1000;

  // An image's start and end on the recording's clock; byArrival: its DSP's clock was taken
  // afresh and moved onto the recording's, so the times rest on when the image arrived.
  struct Times {
    std::int64_t start { 0 };
    std::int64_t end { 0 };
    bool byArrival { false };
  };
  // What an entry at a time does to its slot's list: a later time adds one; an image no later
  // than the last entry replaces it (the earlier record stays in the file, unreferenced); an
  // image without words no later than the last entry is not kept.
  enum class Change { Add, Replace, None };

  LQuillonPlacer() { Reset(); }

  void Reset();
  // The images of every DSP keep the times the DSP gives them (a multipass recording plays every
  // pass from time 0 again, to be played together).
  void SetKeepDspTimes(bool keep) { m_keepDspTimes = keep; }
  bool KeepDspTimes() const { return m_keepDspTimes; }
  // A (re)connected DSP: its clock is taken afresh at its next image.
  void Reconnected(int srv);

  // An image with words from srv (info from Analyze, with 0 <= startUs <= endUs) arriving at
  // nowUs: its times on the recording's clock. The clocks move on.
  Times TimeImage(int srv, const LDspImageInfo& info, std::uint32_t nowUs);
  // The same where the image's start is known: the clocks and the offset are left as timing it
  // made them.
  Times TimedImage(int srv, const LDspImageInfo& info, std::int64_t start, std::uint32_t nowUs);
  // An image without words from srv arriving at nowUs: its time. The record clock moves on.
  std::int64_t TimeEmpty(int srv, std::uint32_t nowUs);
  // The same where its time is known.
  void TimedEmpty(int srv, std::int64_t time, std::uint32_t nowUs);
  // The slot of an image with words of srv's image channel at time (on the recording's clock):
  // -1 where the channel has none yet (the caller makes one and Assigns it). A time more than
  // kJumpBackUs before srv's last forgets srv's slots first.
  int SlotForImage(int srv, int imageChannel, std::int64_t time);

  // srv's image channel is kept in slot (a new slot for a channel that had none; -1: none).
  void Assign(int srv, int imageChannel, int slot);
  int SlotOf(int srv, int imageChannel) const;
  static Change ChangeFor(const LQuillonIndex& list, std::int64_t time, bool empty);
  // The same for a list whose last entry's time is lastTime (any: whether it has one).
  static Change ChangeAfter(bool any, std::int64_t lastTime, std::int64_t time, bool empty);

private:
  static bool Valid(int srv) { return srv >= 0 && srv < kMaxServers; }
  // The offset that moves srv's image onto the recording's clock (taken afresh where due;
  // byArrival: from when the image arrived).
  std::int64_t OffsetFor(int srv, const LDspImageInfo& info, std::uint32_t nowUs, bool& byArrival);
  // The clocks after srv's image from start to end.
  void MoveClocks(int srv, std::int64_t end, std::uint32_t nowUs);

  bool m_keepDspTimes { false };
  // The recording's clock: the end of the last image taken, running on since.
  LPlayClock m_showClock;
  // Per server: its record clock (the end of its last image, or the time of its last image
  // without words), the time of its last image on the recording's clock and on its own, the
  // offset between the two and whether that offset has been taken.
  LPlayClock m_recordClock[kMaxServers];
  std::int64_t m_lastImageTime[kMaxServers] {};
  std::int64_t m_lastDspTime[kMaxServers] {};
  std::int64_t m_clockOffset[kMaxServers] {};
  bool m_offsetTaken[kMaxServers] {};
  // Per server and image channel: its slot, -1 for none.
  std::int32_t m_slotMap[kMaxServers][kMaxImageChannels] {};
};
