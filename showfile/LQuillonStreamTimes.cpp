// The show's time range: the range of its images, the audible part of its sound, and the
// in-place rewrite of header 1 that sets a file's start and end time.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "media/sound/LOggVorbisStream.h"
#include "showfile/LQuillonStream.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/NumberText.h"
#include "system/modules/SysTime.h"

namespace {

// Decoded bytes per read of the sound analysis.
constexpr int kAnalysisBytes = 4096;
// Ticks between two console lines of the sound analysis.
constexpr std::int32_t kAnalysisConsoleTicks = 5;
// Sound kept before the first and after the last audible sample.
constexpr std::int64_t kAudibleMarginUs = 1000000;
// Threshold of AdjustFileTimes in tenths of a percent of full scale (1 %).
constexpr std::int32_t kAdjustThreshold = 10;
// 40 ms a frame, so 25 frames to the second; used only to turn a position into the frame number
// shown on the console.
constexpr std::int64_t kFrameUs = 40000;
constexpr std::int64_t kUsPerSecond = 1000000;

} // namespace

// Returns true for an open stream even when it holds no images; the caller then sees -1 in both
// outputs. Either pointer may be null.
bool LQuillonStream::GetImageTimeRange(std::int64_t* first, std::int64_t* last)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  if (first)
    *first = -1;
  if (last)
    *last = -1;
  if (!m_open)
    return false;
  bool any = false;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  // Only the ends of each list are looked at, so this relies on every list being in ascending time
  // order.
  for (const auto& list : m_slotLists) {
    const int size = list.GetSize();
    if (size <= 0)
      continue;
    if (!any) {
      lo = list[0].time;
      hi = list[size - 1].time;
      any = true;
    } else {
      lo = std::min(lo, list[0].time);
      hi = std::max(hi, list[size - 1].time);
    }
  }
  if (any) {
    if (first)
      *first = lo;
    if (last)
      *last = hi;
  }
  return true;
}

// Decodes the whole sound and notes the first and last sample whose magnitude reaches threshold,
// given in tenths of a percent of full scale. The outputs are set to -1 up front and filled only
// after a complete decode, so a failure never leaves half a result.
bool LQuillonStream::GetAudioTimeRange(std::int64_t* soundStart, std::int64_t* soundEnd, std::int64_t* firstAudible,
                                       std::int64_t* lastAudible, std::int32_t threshold)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  for (std::int64_t* out : { soundStart, soundEnd, firstAudible, lastAudible }) {
    if (out)
      *out = -1;
  }
  if (!m_open || m_created)
    return false;
  // No sound is a success, told from a failure only by the return value: all outputs stay -1.
  if (m_audioLength <= 0)
    return true;

  LOggVorbisStream decoder;
  if (!decoder.Reopen(this))
    return false;
  // Integer division rounds down: threshold 10 gives 327670 / 1000 = 327. A threshold of 0 makes
  // every sample count as audible.
  const std::int32_t limit = threshold * 32767 / 1000;
  std::int64_t position = m_seedTime;
  std::int64_t first = -1;
  std::int64_t last = -1;
  std::int16_t samples[kAnalysisBytes / 2];
  std::uint32_t lastLine = GetSysTicks();
  int got = 0;
  for (;;) {
    bool changed = false;
    got = decoder.ReadUntilChange(samples, kAnalysisBytes, changed);
    if (got <= 0)
      break;
    const std::uint32_t now = GetSysTicks();
    // The unsigned difference read as signed stays right when the tick counter wraps around.
    if (std::int32_t(now - lastLine) > kAnalysisConsoleTicks) {
      lastLine = now;
      const XAString<char> line =
        XAString<char>::Format("Analyzing audio at %s...\r", timecode_text(std::int32_t(position / kFrameUs)));
      std::fputs(line.CStr(), stderr);
    }
    // Asked again after each read, because position advances by the format of the chunk just
    // decoded. The lower bound of 1 keeps the divisions below from dividing by zero.
    const std::int32_t channels = std::max(decoder.GetChannels(), 1);
    const std::int32_t rate = std::max(decoder.GetRate(), 1);
    const int count = got / 2;
    for (int i = 0; i < count; ++i) {
      // 16-bit little-endian samples, whatever the host's byte order.
      const auto* b = reinterpret_cast<const unsigned char*>(samples) + 2 * i;
      const int sample = std::int16_t(std::uint16_t(b[0] | b[1] << 8));
      if (std::abs(sample) >= limit) {
        // Samples are interleaved, so i / channels is the sample's frame within the chunk: in
        // stereo at 44100 Hz, i = 882 is frame 441, 10000 µs after position.
        const std::int64_t t = position + std::int64_t(i / channels) * kUsPerSecond / rate;
        if (first < 0)
          first = t;
        last = t;
      }
    }
    position += std::int64_t(count / channels) * kUsPerSecond / rate;
  }
  // Zero ended the loop at the end of the sound; a negative count is a decoding error.
  if (got < 0)
    return false;
  if (soundStart)
    *soundStart = m_seedTime;
  if (soundEnd)
    *soundEnd = position;
  if (firstAudible)
    *firstAudible = first;
  if (lastAudible)
    *lastAudible = last;
  return true;
}

// A negative start or end keeps the time already stored in the file.
bool LQuillonStream::WriteFileTimes(const char* path, std::int64_t start, std::int64_t end)
{
  std::int32_t header1 = 0;
  std::int32_t indexPosition = 0;
  std::int64_t storedStart = 0;
  std::int64_t storedEnd = 0;
  {
    // This scope ends the reading stream before the same path is opened for update below.
    LQuillonStream stream;
    stream.m_lock.Lock();
    LMutexLock guard(&stream.m_lock);
    if (!stream.Open(path))
      return false;
    header1 = stream.m_header1Position;
    indexPosition = stream.m_indexPosition;
    storedStart = stream.m_startTime;
    storedEnd = stream.m_endTime;
    if (!stream.Close(false))
      return false;
  }
  if (start < 0)
    start = storedStart;
  if (end < 0)
    end = storedEnd;

  LArchiveFile file;
  file.Open(path, LArchiveFileMode::Update, true);
  LArchiveCrypt layer;
  if (!layer.Attach(&file, false))
    return false;
  layer.Seek(header1);
  // The index position comes before the two times in the header, so it is written back unchanged.
  layer.WriteInt32(indexPosition);
  layer.WriteInt64(start);
  layer.WriteInt64(end);
  return layer.Close(false);
}

// Sets the file's times to the range of its images, widened where audible sound reaches beyond it.
bool LQuillonStream::AdjustFileTimes(const char* path)
{
  std::int64_t imageFirst = -1;
  std::int64_t imageLast = -1;
  std::int64_t soundStart = -1;
  std::int64_t soundEnd = -1;
  std::int64_t audibleFirst = -1;
  std::int64_t audibleLast = -1;
  {
    LQuillonStream stream;
    if (!stream.Open(path))
      return false;
    if (!stream.GetImageTimeRange(&imageFirst, &imageLast))
      return false;
    if (!stream.GetAudioTimeRange(&soundStart, &soundEnd, &audibleFirst, &audibleLast, kAdjustThreshold))
      return false;
    stream.Close(false);
  }
  // The margin stops at the sound's own start: with sound from 0, audible at 2.5 s gives 1.5 s,
  // but 0.4 s gives 0 rather than -0.6 s. With nothing audible the -1 stays and is ignored below.
  if (audibleFirst >= 0) {
    audibleFirst -= kAudibleMarginUs;
    if (audibleFirst < soundStart)
      audibleFirst = soundStart;
  }
  if (audibleLast >= 0) {
    audibleLast += kAudibleMarginUs;
    if (audibleLast > soundEnd)
      audibleLast = soundEnd;
  }
  // Images from 10 to 60 s with audible sound, margins included, from 3 to 71 s give 3 to 71 s;
  // sound lying inside the image range changes nothing.
  std::int64_t start = imageFirst;
  if (audibleFirst >= 0 && audibleFirst < start)
    start = audibleFirst;
  std::int64_t end = imageLast;
  if (audibleLast >= 0 && audibleLast > end)
    end = audibleLast;
  return WriteFileTimes(path, start, end);
}
