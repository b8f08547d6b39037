// LBeamscape: the playback clock, the transport commands and the show's sound.
//
// Two clocks: playClock is the show time drawn in the current frame; soundClock is the show time
// of the sound being heard, taken from the player's played-byte counter after every pump. While
// the show plays, the picture takes the sound's clock, so the picture follows the sound and the
// sound is never resampled. Sound sample 0 sounds at show time soundOrigin (one hour).
//
// The sound is decoded and written into the player's ring on the UI thread, once per frame (there
// is no sound thread), in blocks of 0.2 s until the 5 s ring is full: a frame may take seconds
// and the player still does not run dry; the picture follows the sound and skips what it missed.
// A move of the sound while it plays (a seek, Play, an unmute) writes four blocks at once, so that
// a frame of half a second after it still finds sound ahead of the device; then a pump writes what
// the player used since the last one and two blocks more, so the ring fills over a few frames
// rather than in one. A frame of many heavy images tops the ring up between its images once a
// second, or sooner while it holds less than two seconds. The player of a show (a new one, or the
// one kept from the show before) starts once the show's first frame is shown. Every start at a position (the show opened, a seek, a step, play after a pause) begins
// with the position's first sample, and nothing the ring held before is heard after it: while
// the device plays, right behind what it already plays, since a device stopped and started again
// may let a period of silence through; from a pause whose silence is all the device still plays,
// which a stop cuts harmlessly, where its play cursor stands. A pause lets the sound the device
// has taken play on, and a device period more (a seek that comes with it, a drag's first move,
// goes from that sound into its block), silences the rest at once and holds the show at the
// sample after it, the picture and the sound alike: Play before the device got there goes on
// right behind that sound, later at that sample, so nothing is heard twice or left out. A seek
// while paused plays the position's first block (the preview a drag on the frame bar makes
// heard); play while that block sounds, or before the device has reached it, goes on behind it,
// so nothing is heard twice and the device is not stopped: right after the block in the ring, or,
// when the device is about to take the silence that follows the block, at its write cursor after
// what it plays up to there. Once the block has ended, Play starts at the chosen place, as any
// play after a pause does, and the release of a drag held on the place goes on after the block.
// Should a frame still outlast the ring (one image, or the driver, taking longer), the player has
// gone round into blocks it played before; the next pump finds that by the time passed and puts
// the sound where it would be by now.
// While the show is paused, held at the edge of a show still arriving, or muted, the player keeps
// playing and is fed silence, so its counters and the clock go on.
//
// A single show loops in the ring: when the pump has written the show up to its end and the
// margin, it goes on with the show's start, so the sound has no gap, and the picture's clock goes
// back to the start when the player plays that sample. Nothing is opened again for a loop.

#include "beamscape/window/LBeamscape.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "net/LNetTimecode.h"
#include "net/LVisualizationOutput.h"
#include "net/NetDspComHandler.h"
#include "system/modules/SysTime.h"

namespace {

constexpr std::int64_t kMicroseconds = 1000000;
// SyncSoundToClock waits at most this many rounds of one tick for the player to get there.
constexpr int kSyncWaitTicks = 100;
// Inside a long frame the ring is topped up when this much has played since the last pump (a
// full ring then still holds four of its five seconds), or half of what the pump left ahead of
// the player, when that is less: a ring that a seek has just emptied holds well under a second.
constexpr std::uint32_t kPumpDueUs = 1000000;
// A pump writes at most what the player used since the last one and this many blocks more: a
// ring that a seek left holding a block or two fills within a few frames, rather than decoding
// seconds of sound in the next frame that the next seek (a drag along the frame bar seeks on
// every move) would throw away.
constexpr int kPumpBlocksAhead = 2;
// A move of the sound while it plays (a seek, Play, an unmute) writes this many blocks at once:
// the next frame may come half a second later, on a busy machine, and still finds sound ahead of
// the device. A seek while paused writes its one block, the preview.
constexpr int kMovedBlocks = 4;
constexpr int kBitsPerSample = 16;

// a + b, kept inside the 64-bit range: show times come from files and may be anything.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b)
{
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

// A double within the 64-bit range as an integer (truncated); outside it, the nearest end.
std::int64_t ClampToInt64(double value)
{
  if (!(value > -9.2e18))
    return INT64_MIN;
  if (value >= 9.2e18)
    return INT64_MAX;
  return std::int64_t(value);
}

// The sound's time line is kept within 2^50 us (35 years) of its origin, so that byte and sample
// counts of any show time fit 64 bits (a damaged file may give any time).
constexpr std::int64_t kSoundReachUs = std::int64_t(1) << 50;

// a / b and a modulo b for b > 0, rounded down: the remainder is never negative.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }
std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

// A time relative to the sound's origin as the number of the sample sounding then.
std::int64_t SamplesOfUs(std::int64_t us, std::int32_t rate)
{
  us = std::clamp(us, -kSoundReachUs, kSoundReachUs);
  return FloorDiv(us, kMicroseconds) * rate + FloorMod(us, kMicroseconds) * rate / kMicroseconds;
}

// A sample number as the first whole microsecond within the sample, relative to the sound's
// origin: SamplesOfUs gives the same sample back (at rates up to a million), so a place kept as a
// time goes on at its own sample, not the one before.
std::int64_t UsOfSamples(std::int64_t samples, std::int32_t rate)
{
  return FloorDiv(samples, rate) * kMicroseconds + (FloorMod(samples, rate) * kMicroseconds + rate - 1) / rate;
}

} // namespace

bool LBeamscape::TogglePlayPause() { return paused ? Play() : Pause(); }

bool LBeamscape::StepBack() { return Step(kStepBackward); }

bool LBeamscape::StepForward() { return Step(kStepForward); }

bool LBeamscape::ToggleMute() { return SetMute(!muted); }

// ---- transport

bool LBeamscape::Play() { return PlayOn(false); }

bool LBeamscape::PlayAfterPress() { return PlayOn(true); }

bool LBeamscape::PlayOn(bool afterPress)
{
  if (!IsShowOpen() || !stream.IsOpen())
    return false;
  if (!paused)
    return true;
  paused = false;
  const std::uint32_t now = GetSysTimeUs();
  std::int64_t value = playClock.ValueAt(now);
  bool previewPlaying = false;
  if (!holding) {
    // A seek while paused plays the new position's first block: played again while that block
    // still sounds, the show goes on behind it. Once it has ended, Play starts at the chosen
    // place, as any play after a pause does, while the release of a press on the frame bar (which
    // paused, seeked and held the button on the place) goes on after the block.
    value = AfterSoundPreview(value, afterPress, previewPlaying);
    playClock.Set(value, LPlayClock::kRealTime, now);
  }
  ResumeSound(previewPlaying ? -1 : value);
  // The preview is the last seek's; what the player plays from here on is not.
  soundPump.SetPreview(-1, 0);
  return true;
}

bool LBeamscape::Pause()
{
  if (!IsShowOpen() || !stream.IsOpen())
    return false;
  if (paused)
    return true;
  const bool soundDrives = !holding && soundClock.IsSet();
  if (soundDrives)
    playClock = soundClock;
  const std::uint32_t now = GetSysTimeUs();
  playClock.AdvanceTo(now);
  if (soundDrives && HoldSoundWhereItEnds(now))
    return true;
  const std::int64_t value = playClock.Value();
  playClock.Set(value, 0, now);
  paused = true;
  HoldSound(value);
  return true;
}

bool LBeamscape::HoldSoundWhereItEnds(std::uint32_t now)
{
  const std::int32_t rate = std::int32_t(soundPlayer.GetBufferFormat().nSamplesPerSec);
  const std::int32_t frame = soundPlayer.GetBytesPerFrame();
  std::int64_t end = 0;
  if (soundHeld || rate <= 0 || frame <= 0 || !soundPlayer.IsPlaying() || !soundPlayer.HoldAfter(end))
    return false;
  // The sound plays on for a device period or two (a seek that comes with the pause, a drag's
  // first move, goes from it into the new place's block) and then stops: the show is held at the
  // sample after it, the picture and the sound alike.
  const std::int64_t playerSample = end / frame;
  // A loop that sound began is told, as if it had been heard.
  soundPump.Hear(playerSample);
  const std::int64_t sample = soundPump.SampleAt(playerSample);
  const std::int64_t value = UsOfSamples(sample, rate) + soundOrigin;
  // The player's time line becomes the decoder's, as after a seek.
  soundPlayer.AdvancePosition((sample - playerSample) * frame);
  playClock.Set(value, 0, now);
  paused = true;
  soundClock.Set(value, 0, now);
  soundHeld = true;
  soundPump.Reposition();
  // Play before the device has played that sound goes on right behind it, as after a seek's block.
  soundPump.SetPreview(sample, 0);
  return true;
}

bool LBeamscape::Stop()
{
  if (!IsShowOpen() || !stream.IsOpen())
    return false;
  const std::int64_t start = stream.StartTime();
  playClock.Set(start, 0, GetSysTimeUs());
  paused = true;
  // Played again, a stopped show begins at its start, whatever a seek before let be heard there.
  soundPump.SetPreview(-1, 0);
  HoldSound(start);
  return true;
}

bool LBeamscape::SeekTo(std::int64_t position, bool absolute, bool clamp, bool keepPause)
{
  if (!IsShowOpen() || !stream.IsOpen() || !fileOpen)
    return false;
  seekPaused = paused && keepPause;
  if (!paused && !holding && soundClock.IsSet())
    playClock = soundClock;
  const std::uint32_t now = GetSysTimeUs();
  std::int64_t target = absolute ? position : SaturatingAdd(playClock.ValueAt(now), position);
  if (clamp && !seekPaused) {
    if (stream.AvailableLength() > 0)
      target = std::min(target, SaturatingAdd(stream.PlayableLimit(), -1));
    if (target < stream.StartTime())
      target = stream.StartTime();
    else
      target = std::min(target, stream.EndTime());
  }
  if (holding)
    holdPosition = target;
  if (AutoAdvance(target, false))
    return true;
  playClock.Set(target, !paused && !holding ? LPlayClock::kRealTime : 0, now);
  SyncSoundToClock(target, false, false);
  // The frame timer draws the new position; the listeners hear of it now.
  UpdatePositionFraction();
  AddNotices(kNoticeState);
  RedrawSoon();
  FlushNotifications();
  return true;
}

std::int64_t LBeamscape::ShowOpeningPosition(bool atEnd) const
{
  const std::int64_t start = stream.StartTime();
  return atEnd ? std::max(SaturatingAdd(stream.EndTime(), -kOpenAtEndUs), start) : start;
}

void LBeamscape::SetPlayClockAt(std::int64_t position)
{
  playClock.Set(position, (paused || holding) ? 0 : LPlayClock::kRealTime, GetSysTimeUs());
}

bool LBeamscape::RewindShow(bool atEnd)
{
  const std::int64_t h = ShowOpeningPosition(atEnd);
  if (holding)
    holdPosition = h;
  SetPlayClockAt(h);
  SyncSoundToClock(h, false, false);
  positionFraction = 0;
  AddNotices(kNoticePlaylist | kNoticeState);
  RedrawSoon();
  return true;
}

bool LBeamscape::SeekAbsolute(std::int64_t position, bool keepPause) { return SeekTo(position, true, true, keepPause); }

bool LBeamscape::SeekFraction(float fraction)
{
  if (!IsShowOpen() || !stream.IsOpen())
    return false;
  const double start = double(stream.StartTime());
  const double span = double(stream.EndTime()) - start;
  return SeekTo(ClampToInt64(start + span * double(fraction)), true, true, false);
}

bool LBeamscape::Step(int flags)
{
  if (!IsShowOpen() || !stream.IsOpen())
    return false;
  const std::int64_t start = stream.StartTime();
  const std::int64_t end = stream.EndTime();
  if (flags & kStepBeginning)
    return SeekTo(0, true, true, false);
  if (flags & kStepEnd) {
    // Near the end: five seconds before it, but never before three quarters of the show.
    const double quarterMark = double(start) + (double(end) - double(start)) * 0.75;
    const std::int64_t target = std::max(SaturatingAdd(end, -kNearEndUs), ClampToInt64(quarterMark));
    return SeekTo(target, true, true, false);
  }
  std::int64_t distance = (flags & kStepFast) ? kFastStepUs : (flags & kStepFrame) ? kFrameStepUs : kStepUs;
  if (flags & kStepBackward)
    distance = -distance;
  return SeekTo(distance, false, false, false);
}

bool LBeamscape::SetMute(bool mute)
{
  if (mute != muted) {
    muted = mute;
    AddNotices(kNoticeMute);
    // Muting restarts the player with its ring silenced, so the sound already buffered stops at
    // once; unmuting goes on from where the player is, heard as soon as the device allows.
    SyncSoundToClock(-1, mute, mute);
  }
  return true;
}

// ---- per frame

void LBeamscape::UpdatePlayClock()
{
  if (IsShowOpen() && stream.IsOpen()) {
    if (IsSyncToNetTimecode()) {
      const std::int64_t received = net_dsp_com_handler().GetTimecodeUs();
      if (received != -1) {
        // The picture follows the network, held inside the show; the sound is silent.
        const std::int64_t start = std::max<std::int64_t>(stream.StartTime(), 0);
        const std::int64_t end = std::max(stream.EndTime(), start);
        const std::int64_t t = std::clamp(received, start, end);
        playClock.Set(t, 0, GetSysTimeUs());
        paused = true;
        HoldSound(t);
      }
    }
    // A second pass for the show that an advance at the end has just opened, and no more.
    for (int pass = 0; pass < 2; ++pass) {
      PumpSound();
      if (soundPump.TakeLoopHeard()) {
        // The player began the show again: a single show looped.
        pendingNotices |= kNoticePlaylistWrapped;
        AddNotices(kNoticePlaylist);
      }
      if (!paused && !holding && soundClock.IsSet())
        playClock = soundClock;
      const std::uint32_t now = GetSysTimeUs();
      playClock.AdvanceTo(now);
      const std::int64_t p = playClock.Value();

      if (stream.IsPartial() && stream.AvailableLength() > 0) {
        // A show still arriving plays up to just before what has arrived, then waits there until
        // ten seconds more can play, so that it does not stop again at once.
        const std::int64_t limit = SaturatingAdd(stream.PlayableLimit(), -1);
        if (p > limit) {
          holding = true;
          holdPosition = limit;
          playClock.Set(limit, 0, now);
          SyncSoundToClock(limit, true, false);
        } else if (holding) {
          if (limit - holdPosition < kPartialResumeUs) {
            playClock.Set(holdPosition, 0, now);
          } else {
            holding = false;
            playClock.Set(holdPosition, paused ? 0 : LPlayClock::kRealTime, now);
            SyncSoundToClock(holdPosition, true, false);
          }
        }
      } else if (holding) {
        holding = false;
        playClock.Set(holdPosition, paused ? 0 : LPlayClock::kRealTime, now);
        SyncSoundToClock(holdPosition, false, false);
      }

      if (!AutoAdvance(playClock.Value(), true))
        break;
      positionFraction = 0;
      if (!IsShowOpen() || !stream.IsOpen())
        break;
    }
    UpdatePositionFraction();
  }
  AddNotices(kNoticeState);
}

void LBeamscape::UpdatePositionFraction()
{
  if (!IsShowOpen() || !stream.IsOpen())
    return;
  const std::int64_t p = playClock.Value();
  const std::int64_t start = stream.StartTime();
  const std::int64_t end = stream.EndTime();
  if (p <= start)
    positionFraction = 0;
  else if (p >= end)
    positionFraction = 1;
  else
    positionFraction = float((double(p) - double(start)) / (double(end) - double(start)));
}

bool LBeamscape::AutoAdvance(std::int64_t position, bool running)
{
  if (!IsShowOpen() || !stream.IsOpen())
    return false;
  if (seekPaused) {
    if (paused)
      return false;
    seekPaused = false;
  }
  // A single show is not opened again: it goes back in place.
  const bool single = playlist.GetSize() == 1;
  std::int64_t margin = soundPlayer.HasBuffer() ? kEndMarginSoundUs : kEndMarginSilentUs;
  if (position < SaturatingAdd(stream.StartTime(), -margin)) {
    if (single)
      return RewindShow(true);
    OpenNextFile(false, true);
    return true;
  }
  if (!single)
    margin = kEndMarginPlaylistUs;
  if (position >= SaturatingAdd(stream.EndTime(), margin)) {
    // The sound that the picture follows loops by itself: its player goes back to the start
    // when it plays the loop the pump wrote. A seek there is not the sound's: it rewinds.
    if (running && single && soundPump.IsLoopWritten() && !paused && !holding && soundClock.IsSet())
      return false;
    pendingNotices |= kNoticePlaylistWrapped;
    if (single)
      return RewindShow(false);
    OpenNextFile(true, false);
    return true;
  }
  return false;
}

void LBeamscape::DrawShowImages()
{
  if (!IsShowOpen() || !stream.IsOpen())
    return;
  DrawShowBitmaps();
  const std::int64_t t = playClock.Value();
  // The slots' new images are decoded side by side; those of the last frame are kept.
  const int slots = std::min(stream.SlotsUsed(), int(LQuillonStream::kMaxSlots));
  stream.ReadTickImages(t, slots);
  for (int i = 0; i < slots; ++i) {
    // None beyond the playable limit of a show still arriving, and before a slot's first image.
    const LDspImage* image = stream.TickImage(i);
    if (!image)
      continue;
    const LChannelParamsTable* table = nullptr;
    const int server = stream.SlotServer(i);
    if (server >= 0 && server < LQuillonStream::kMaxServers)
      table = stream.ParamsTable(server).Data();
    DrawImage(*image, table, false);
    if (IsVisualizationEnabled())
      visualization_output().SendFrame(*image, i);
  }
  if (stream.GetError().IsError()) {
    // The file went bad while playing: its entry goes, and the next one plays.
    ShowOpenError(false, true);
    return;
  }
  AddShowStatusTexts();
  // Sent only when the frame number changes; -1 tells followers that the show stands still.
  if (IsSendNetTimecode())
    net_timecode().SendPosition(paused ? LNetTimecode::kStopped : LNetTimecode::FramesOfUs(t));
}

// ---- sound

bool LBeamscape::StartSound(std::int64_t position, bool held, bool clampToLength)
{
  // The player of the show before stays open (see OpenSoundPlayer); only the decoder is new.
  CloseSoundDecoder();
  soundClamp = clampToLength;
  if (!soundDecoder.Reopen(&stream)) {
    StopSound();
    return false;
  }
  if (!soundPump.AllocBuffer()) {
    StopSound();
    return false;
  }
  if (!OpenSoundPlayer()) {
    // No sound device: the show plays silently by the picture's clock, but its sound stays
    // readable (Write AVI takes it from the decoder).
    soundPlayer.Stop();
    soundPlayer.Release();
    return false;
  }
  soundHeld = held;
  soundPump.SetBlockSize(soundDecoder.GetRate(), soundPlayer.GetBytesPerFrame());
  if (position >= 0)
    SyncSoundToClock(position, false, false);
  return true;
}

bool LBeamscape::OpenSoundPlayer()
{
  const std::int32_t rate = soundDecoder.GetRate();
  const std::int32_t channels = soundDecoder.GetChannels();
  const WAVEFORMATEX& format = soundPlayer.GetBufferFormat();
  // Opening the device takes tens of milliseconds: a player that can play the new sound as it is
  // is kept. It stops and, as a new one, starts again once the new show's first frame is shown;
  // the caller sets its time line to the new show.
  if (soundPlayer.HasBuffer() && std::int32_t(format.nSamplesPerSec) == rate && format.nChannels == channels &&
      format.wBitsPerSample == kBitsPerSample) {
    soundPlayer.Stop();
    soundPump.SetStartDue(true);
    return true;
  }
  soundPlayer.Stop();
  soundPlayer.Release();
  const bool opened = soundPlayer.Open(m_hWnd, rate, channels, kBitsPerSample, nullptr) &&
    soundPlayer.CreateStreamBuffer(rate, channels, kBitsPerSample, DSBCAPS_GLOBALFOCUS, 0);
  soundPump.SetStartDue(opened);
  return opened;
}

void LBeamscape::CloseSoundDecoder()
{
  soundDecoder.Close();
  soundSample = 0;
  soundClamp = true;
  soundSeekFailed = false;
  soundPump.CloseShow();
  soundClock.Reset();
  soundOrigin = kSoundOriginUs;
  soundHeld = false;
}

void LBeamscape::StopSound()
{
  soundPlayer.Stop();
  soundPlayer.Release();
  CloseSoundDecoder();
  soundPump.Stop();
}

bool LBeamscape::SeekAudio(std::int64_t sample)
{
  if (!soundDecoder.IsOpen())
    return false;
  soundSeekFailed = false;
  if (sample >= 0) {
    std::int64_t reach = sample;
    if (soundClamp && soundDecoder.GetPcmLength() >= 0)
      reach = std::min(reach, soundDecoder.GetPcmLength());
    if (!soundDecoder.SeekPcm(reach)) {
      // A decoder that lost its way starts afresh; a second failure (the sound there has not
      // arrived, or is damaged) gives silence until the next seek rather than another moment.
      if (!soundDecoder.Reopen(&stream) || (reach != 0 && !soundDecoder.SeekPcm(reach))) {
        soundSeekFailed = true;
        soundSample = sample;
        return false;
      }
    }
  } else if (!soundDecoder.SeekPcm(0)) {
    soundSeekFailed = true;
    soundSample = sample;
    return false;
  }
  soundSample = sample;
  return true;
}

int LBeamscape::ReadAudio(void* buffer, int bytes)
{
  const int frame = soundDecoder.GetBytesPerFrame();
  if (!buffer || bytes <= 0 || frame <= 0)
    return 0;
  bytes -= bytes % frame;
  if (bytes <= 0)
    return 0;
  if (!soundDecoder.IsOpen() || soundSeekFailed) {
    std::memset(buffer, 0, std::size_t(bytes));
    return 0;
  }
  if (soundSample < 0) {
    // Before the sound's first sample: silence up to it.
    const std::int64_t before = -soundSample * frame;
    const int silent = int(std::min<std::int64_t>(before, bytes));
    std::memset(buffer, 0, std::size_t(silent));
    soundSample += silent / frame;
    return silent;
  }
  bool changed = false;
  int got = soundDecoder.ReadUntilChange(buffer, bytes, changed);
  if (got > 0)
    got -= got % frame;
  if (got <= 0) {
    std::memset(buffer, 0, std::size_t(bytes));
    return 0;
  }
  soundSample += got / frame;
  return got;
}

int LBeamscape::ReadAudioBlock(void* buffer, int bytes) { return ReadAudio(buffer, bytes); }

void LBeamscape::PumpSound() { PumpSoundBlocks(INT_MAX); }

void LBeamscape::PumpSoundWhenDue()
{
  // Watched: a player that plays sound; a held one plays silence and needs nothing.
  if (!soundPump.IsWatching())
    return;
  const std::int32_t rate = std::int32_t(soundPlayer.GetBufferFormat().nSamplesPerSec);
  std::int64_t due = kPumpDueUs;
  if (rate > 0)
    due = std::min(due, UsOfSamples(soundPump.WatchAhead(), rate) / 2);
  if (std::uint32_t(GetSysTimeUs() - soundPump.WatchUs()) >= due)
    PumpSound();
}

void LBeamscape::PumpSoundBlocks(int blocks)
{
  const int size = soundPump.BlockSize();
  if (!soundPlayer.HasBuffer() || size <= 0)
    return;
  const std::int32_t rate = std::int32_t(soundPlayer.GetBufferFormat().nSamplesPerSec);
  const std::int32_t frame = soundPlayer.GetBytesPerFrame();
  if (rate <= 0 || frame <= 0)
    return;
  CatchUpSound(rate);
  const bool silent = soundHeld || holding || muted;
  // A block more than the ring holds: the last write finds it full.
  blocks = std::min(blocks, soundPlayer.GetBufferSize() / size + 2);
  std::int64_t played = 0;
  std::int64_t inRing = 0;
  if (soundPump.IsWatching() && soundPlayer.GetPosition(played, inRing)) {
    // What the player used since the last pump, and a little more: a frame however slow tops
    // the ring up, one after a seek adds a few blocks.
    const std::int64_t used = std::max<std::int64_t>(played / frame - soundPump.WatchPlayed(), 0) * frame;
    blocks = int(std::min<std::int64_t>(blocks, used / size + kPumpBlocksAhead));
  }
  int written = 0;
  for (;;) {
    if (soundPump.IsEmpty()) {
      const int bytes = CutAtSoundLoop(size, rate, frame);
      char* block = soundPump.NewBlock();
      const int got = silent ? 0 : ReadAudio(block, bytes);
      if (got <= 0) {
        std::memset(block, 0, std::size_t(bytes));
        soundPump.Filled(bytes);
      } else {
        soundPump.Filled(got);
      }
    }
    const int offered = soundPump.UnsentBytes();
    const std::int32_t taken = soundPlayer.Write(soundPump.Unsent(), offered);
    if (taken <= 0)
      break;
    soundPump.Sent(taken);
    written += taken;
    // The ring is full, or the blocks asked for are in.
    if (taken < offered || written >= std::int64_t(blocks) * size)
      break;
  }
  soundPump.StopWatching();
  if (!soundHeld) {
    if (soundPlayer.GetPosition(played, inRing)) {
      const std::int64_t sample = played / frame;
      const std::uint32_t now = GetSysTimeUs();
      soundClock.Set(UsOfSamples(soundPump.SampleAt(sample), rate) + soundOrigin, LPlayClock::kRealTime, now);
      if (soundPlayer.IsPlaying())
        soundPump.Watch(now, sample, (inRing - played) / frame);
      soundPump.Hear(sample);
    }
  }
}

bool LBeamscape::CatchUpSound(std::int32_t rate)
{
  // Held or holding, the ring plays silence, and the time line is set anew when the sound plays on.
  if (!soundPump.IsWatching() || soundHeld || holding)
    return false;
  const std::int64_t elapsed = SamplesOfUs(std::int64_t(std::uint32_t(GetSysTimeUs() - soundPump.WatchUs())), rate);
  if (elapsed <= soundPump.WatchAhead())
    return false;
  // The frame outlasted the ring: by now the player would have played elapsed samples since. The
  // show goes on from there, as if the sound had been fed all along; what it replayed of its
  // ring is cut short.
  const std::int64_t sample = soundPump.SampleAt(soundPump.WatchPlayed() + elapsed);
  SyncSoundToClock(UsOfSamples(sample, rate) + soundOrigin, true, true);
  return true;
}

int LBeamscape::CutAtSoundLoop(int size, std::int32_t rate, std::int32_t frame)
{
  // Only a single complete show that plays loops in the sound; a held or paused one is fed
  // silence and its time line is set again when it plays on.
  if (playlist.GetSize() != 1 || stream.IsPartial() || soundHeld || holding || paused || seekPaused)
    return size;
  std::int64_t played = 0;
  std::int64_t written = 0;
  if (!soundPlayer.GetPosition(played, written))
    return size;
  const std::int64_t first = SamplesOfUs(SaturatingAdd(stream.StartTime(), -soundOrigin), rate);
  const std::int64_t last = SamplesOfUs(SaturatingAdd(SaturatingAdd(stream.EndTime(), kEndMarginSoundUs), -soundOrigin), rate);
  if (last <= first)
    return size;
  // The block's first sample on the player's time line.
  const std::int64_t next = written / frame;
  if (!soundPump.IsLoopWritten()) {
    const std::int64_t left = last - next;
    if (left > 0)
      return int(std::min<std::int64_t>(size, left * frame));
    // The show up to its end and the margin is in the ring: its start follows.
    soundPump.BeginLoop(next, first, last - first);
  }
  const std::int64_t into = (next - soundPump.LoopAt()) % soundPump.LoopSamples();
  if (into == 0 && !muted)
    SeekAudio(soundPump.LoopFirst());
  return int(std::min<std::int64_t>(size, (soundPump.LoopSamples() - into) * frame));
}

bool LBeamscape::SyncSoundToClock(std::int64_t position, bool restart, bool clear)
{
  if (!soundPlayer.HasBuffer())
    return false;
  const std::int32_t rate = std::int32_t(soundPlayer.GetBufferFormat().nSamplesPerSec);
  const std::int32_t frame = soundPlayer.GetBytesPerFrame();
  if (rate <= 0 || frame <= 0)
    return false;
  std::int64_t played = 0;
  std::int64_t written = 0;
  std::int64_t sample = 0;
  std::int64_t target = position;
  // While the block a seek played (its preview) sounds, the ring holds the position's sound up to
  // the block's end, on the player's time line.
  const std::int64_t previewEndSample =
    soundPump.PreviewAt() >= 0 ? soundPump.PreviewAt() + soundPump.PreviewSamples() : -1;
  if (position == -1) {
    soundPlayer.GetPosition(played, written);
    sample = soundPump.SampleAt(played / frame);
    target = UsOfSamples(sample, rate) + soundOrigin;
  } else {
    sample = SamplesOfUs(SaturatingAdd(position, -soundOrigin), rate);
  }
  // The player's time line becomes the decoder's again: the loop, if any, is written anew, and
  // the pump starts with a new block.
  soundPump.Reposition();
  // A new position starts exactly, its first sample the first byte written. A playing device is not
  // stopped (stopped and started again, it would let a period of silence through): the ring plays
  // on what it holds until that byte goes in at the device's write cursor, and nothing it held
  // after that byte is heard. With restart (a hold, a catch-up), what the ring holds is silenced at
  // once from a twentieth of a second past the write cursor, so that a press on the frame bar,
  // which pauses and seeks at once, still goes from the sound into the seek's block. A device that
  // is not playing starts with the first byte at its play cursor. Only a move to where the player
  // is now (-1) goes on from what it plays; when the sound is written at once it follows right
  // behind what the device already took (an unmute is heard at once), else a fifth of a second of
  // the ring plays on meanwhile.
  const bool start = position != -1 && !restart;
  const bool writeNow = !muted && !restart;
  if (position != -1) {
    soundPlayer.MoveTo(sample * frame, restart);
  } else if (!clear && writeNow && previewEndSample >= 0) {
    // Played on while the preview sounds, or before the device has reached it: the sound follows
    // the preview's block in the ring. When the device is already taking what came after the block
    // (silence), or is about to, the sound goes at the device's write cursor instead, after what
    // it plays up to there, so that no part of the show is replaced by that silence.
    soundPlayer.ContinueAfter(previewEndSample * frame);
  } else if (!clear && writeNow) {
    soundPlayer.ContinueAt(sample * frame);
  } else {
    soundPlayer.SetPosition(sample * frame, restart || clear, clear);
  }
  // The decoder goes on where the next written byte sounds.
  if (soundPlayer.GetPosition(played, written))
    SeekAudio(written / frame);
  // The player is moved at once; this wait only covers a device that reports its new position
  // late. It sleeps a tick at a time (a virtual clock then moves on), and not at all for a player
  // that is not playing, whose position could not move.
  for (int round = 0; round < kSyncWaitTicks; ++round) {
    if (!soundPlayer.GetPosition(played, written) || played / frame >= sample || !soundPlayer.IsPlaying())
      break;
    SysSleepTicks(1);
  }
  if (writeNow) {
    // A new position is heard at once, even while held (a seek while paused plays one block, its
    // preview); the player starts again with it. Where the player is, held sound stays silent.
    const bool held = soundHeld;
    const bool preview = held && start && !holding;
    if (start)
      soundHeld = false;
    PumpSoundBlocks(preview ? 1 : kMovedBlocks);
    soundHeld = held;
    std::int64_t previewEnd = 0;
    if (preview && soundPlayer.GetPosition(played, previewEnd) && previewEnd / frame > sample)
      soundPump.SetPreview(sample, previewEnd / frame - sample);
  }
  if (soundHeld)
    soundClock.Set(target, 0, GetSysTimeUs());
  return true;
}

void LBeamscape::RestartSound(bool clear) { SyncSoundToClock(-1, true, clear); }

void LBeamscape::HoldSound(std::int64_t position)
{
  if (!soundPlayer.HasBuffer() || soundHeld)
    return;
  soundClock.Set(position, 0, GetSysTimeUs());
  soundHeld = true;
  // What the ring held of the sound is silenced: the player plays silence from here on.
  SyncSoundToClock(position, true, true);
}

bool LBeamscape::ResumeSound(std::int64_t position)
{
  if (!soundHeld)
    return false;
  soundHeld = false;
  // Held, the ring plays silence: once the device takes nothing but that, a stop cuts nothing
  // heard, and the position's first sample then goes where the device plays rather than behind
  // the silence it has already taken. While it still plays the sound before the hold (a pause a
  // moment ago), it is not stopped: the position follows that sound, as a seek while playing.
  if (position != -1 && !soundPlayer.IsSounding())
    soundPlayer.Restart(false, false, 0);
  return SyncSoundToClock(position, false, false);
}

std::int64_t LBeamscape::AfterSoundPreview(std::int64_t position, bool afterPress, bool& playing)
{
  playing = false;
  const std::int64_t at = soundPump.PreviewAt();
  if (at < 0 || !soundPlayer.HasBuffer())
    return position;
  const std::int32_t rate = std::int32_t(soundPlayer.GetBufferFormat().nSamplesPerSec);
  const std::int32_t frame = soundPlayer.GetBytesPerFrame();
  std::int64_t played = 0;
  std::int64_t written = 0;
  // Only the preview of this position: the player has played its sample at on.
  if (rate <= 0 || frame <= 0 || SamplesOfUs(SaturatingAdd(position, -soundOrigin), rate) != at ||
      !soundPlayer.GetPosition(played, written))
    return position;
  // Before the block, the device still plays what it took before the seek (up to a period), or
  // before a pause's place the sound before it: the show goes on behind the block all the same,
  // the device not stopped.
  const std::int64_t heard = played / frame - at;
  if (heard < soundPump.PreviewSamples()) {
    playing = true;
    return UsOfSamples(at + std::max<std::int64_t>(heard, 0), rate) + soundOrigin;
  }
  // Over (it may have ended seconds ago).
  return afterPress ? UsOfSamples(at + soundPump.PreviewSamples(), rate) + soundOrigin : position;
}
