// Recording into a show file: slots, image and parameter records, lost-image counting, progress
// and the finalisation that writes the closing images, the index and the headers.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "showfile/LBitLArchive.h"
#include "showfile/LQuillonStream.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/NumberText.h"
#include "system/modules/SysTime.h"

namespace {

// Sequence numbers are 16 bits and wrap.
constexpr int kSequenceModulo = 65536;
// Frames of 1/25 s in the timecode of the console lines.
constexpr std::int64_t kFrameUs = 40000;

// Tick readings wrap; their difference is taken as a signed 32-bit number. Widened before the
// absolute value, which the most negative difference would overflow.
std::int64_t TickDistance(std::uint32_t a, std::uint32_t b) { return std::abs(std::int64_t(std::int32_t(a - b))); }

} // namespace

void LQuillonStream::OnConnected(std::int32_t server)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  ResetLostCounters(server);
}

void LQuillonStream::OnParams(std::int32_t server, std::int32_t ch, std::int32_t subCh, const LChannelParams& params)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  SetChannelParams(server, ch, subCh, params);
}

void LQuillonStream::OnImage(std::int32_t server, std::int32_t imageChannel, const AMem<LDspImage>& image,
                             std::int32_t sequenceA, std::int32_t sequenceB)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  RecordImage(server, imageChannel, image.Data(), sequenceA, sequenceB);
}

void LQuillonStream::SetRecordProgress(LQuillonRecordProgressInterface* progress, std::int32_t intervalTicks)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  m_recordProgress = progress;
  m_recordProgressInterval = intervalTicks;
  m_lastProgressTick = 0;
}

bool LQuillonStream::SetChannelParams(int srv, int ch, int subCh, const LChannelParams& params)
{
  if (srv < 0 || srv >= kMaxServers || !m_open)
    return false;
  // Once any record of a DSP arrives, all 64 of its records go into the index.
  if (!EnsureParamTables(srv, true))
    return false;
  if (!m_paramTables[srv]->Set(ch, subCh, params))
    return false;
  if (!m_recordProgress) {
    const XAString<char> line = XAString<char>::Format("%s, Params Srv: %d, Ch: %d, SubCh: %d   \r",
                                                       timecode_text(0), srv, ch, subCh);
    std::fputs(line.CStr(), stderr);
  }
  return true;
}

void LQuillonStream::ResetLostCounters(int srv)
{
  if (srv < 0 || srv >= kMaxServers)
    return;
  for (auto& last : m_lastSequence[srv])
    last = 0;
}

bool LQuillonStream::RecordImage(int srv, int imageChannel, const LDspImage* image, int sequenceA, int sequenceB)
{
  if (!m_open)
    return false;
  const std::uint32_t now = GetSysTimeUs();
  // An image without words carries no time of its own: it is taken as no image, as
  // RecordImageAt takes it, rather than as an image at time 0 that would drag the show's start
  // and the record clock back to 0.
  if (image && image->Count() > 0) {
    LDspImageInfo info;
    image->Analyze(info);
    if (info.startUs < 0 || info.startUs > info.endUs)
      return false;
    if (!m_timeRangeFixed) {
      if (m_imageCount == 0) {
        m_startTime = info.startUs;
        m_endTime = info.endUs;
      }
      m_startTime = std::min(m_startTime, info.startUs);
      m_endTime = std::max(m_endTime, info.endUs);
    }
    m_recordClock.Set(info.endUs, LPlayClock::kRealTime, now);
    return RecordImageAt(srv, imageChannel, info.startUs, image, sequenceA, sequenceB);
  }
  m_recordClock.AdvanceTo(now);
  const std::int64_t t = m_recordClock.Value();
  if (!m_timeRangeFixed)
    m_endTime = std::max(m_endTime, t);
  return RecordImageAt(srv, imageChannel, t, nullptr, sequenceA, sequenceB);
}

bool LQuillonStream::RecordImageAt(int srv, int imageChannel, std::int64_t time, const LDspImage* image,
                                   int /*sequenceA*/, int sequenceB, const XAString<char>* compressed)
{
  if (srv < 0 || srv >= kMaxServers || imageChannel < 0 || imageChannel >= kMaxImageChannels || !m_open)
    return false;
  const bool nonEmpty = image && image->Count() > 0;
  if (nonEmpty) {
    if (time < m_lastImageTime - kJumpBackUs)
      ResetChannelMap();
    m_lastImageTime = time;
  }

  // The numbers come from the DSP as any 32-bit values: the gap is worked out in 64 bits and the
  // total stops at the largest int32 instead of overflowing.
  std::int32_t& last = m_lastSequence[srv][imageChannel];
  if (sequenceB == 0) {
    last = 0;
  } else if (last == 0) {
    last = sequenceB;
  } else if (sequenceB != last) {
    const std::int64_t gap = ((std::int64_t(sequenceB) - last - 1) % kSequenceModulo + kSequenceModulo) % kSequenceModulo;
    m_lostImages = std::int32_t(std::min<std::int64_t>(std::int64_t(m_lostImages) + gap, INT32_MAX));
    last = sequenceB;
  }

  if (nonEmpty) {
    const int slot = GetStreamSlot(srv, imageChannel);
    if (slot < 0)
      return false;
    if (AddImageEntry(slot, time, false)) {
      if (m_codec.IsActive() && compressed) {
        m_layer.WriteCount(int(RecordTag::CompressedImage));
        m_layer.WriteRaw(compressed->CStr(), compressed->Length());
      } else if (m_codec.IsActive()) {
        m_layer.WriteCount(int(RecordTag::CompressedImage));
        LBitLArchive bits(&m_layer);
        image->Compress(m_codec, &bits);
        bits.Flush();
      } else {
        m_layer.WriteCount(int(RecordTag::RawImage));
        write_int32_array(m_layer, reinterpret_cast<const std::int32_t*>(image->Words()), image->Count());
      }
    }
    ++m_imageCount;
    ReportRecordProgress(time);
    if (!m_recordProgress)
      ConsoleLine(false, time, image->Count(), srv, imageChannel, slot);
    return !m_layer.IsError();
  }

  const int slot = FindStreamSlot(srv, imageChannel);
  if (slot < 0 || m_slotLists[slot].GetSize() == 0)
    return true; // an image channel starts its slot with a real image
  return RecordEmptyInSlot(slot, time, srv, imageChannel);
}

bool LQuillonStream::RecordEmptyInSlot(int slot, std::int64_t time, int srv, int imageChannel)
{
  if (AddImageEntry(slot, time, true))
    m_layer.WriteCount(int(RecordTag::EmptyImage));
  ++m_imageCount;
  ReportRecordProgress(time);
  if (!m_recordProgress)
    ConsoleLine(true, time, 0, srv, imageChannel, slot);
  return !m_layer.IsError();
}

void LQuillonStream::ConsoleLine(bool emptyImage, std::int64_t time, int wordCount, int srv, int imageChannel,
                                 int slot)
{
  const std::uint32_t now = GetSysTicks();
  if (TickDistance(now, m_lastConsoleTick) <= kConsoleTicks)
    return;
  m_lastConsoleTick = now;
  const char* timecode = timecode_text(std::int32_t(time / kFrameUs));
  const int position = m_layer.Tell();
  XAString<char> line;
  if (emptyImage)
    line = XAString<char>::Format("%s NIL (srv%d, ch%d, ich%d), Images: %k (%k), File: %k   \r", timecode, srv,
                                  imageChannel, slot, m_imageCount, m_lostImages, position / 1024);
  else
    line = XAString<char>::Format("%s D%d Srv%d Ch%d ICh%d, Images: %k (%k), A: %kK, F: %kK \r", timecode, wordCount,
                                  srv, imageChannel, slot, m_imageCount, m_lostImages, m_audioLength / 1024,
                                  position / 1024);
  std::fputs(line.CStr(), stderr);
}

int LQuillonStream::GetStreamSlot(int srv, int imageChannel)
{
  if (srv < 0 || srv >= kMaxServers || imageChannel < 0 || imageChannel >= kMaxImageChannels)
    return -1;
  if (m_slotMap[srv][imageChannel] >= 0)
    return m_slotMap[srv][imageChannel];
  if (m_slotsUsed >= kMaxSlots)
    return -1;
  const int slot = m_slotsUsed++;
  m_slotMap[srv][imageChannel] = slot;
  m_slotServer[slot] = srv;
  return slot;
}

int LQuillonStream::FindStreamSlot(int srv, int imageChannel) const
{
  if (srv < 0 || srv >= kMaxServers || imageChannel < 0 || imageChannel >= kMaxImageChannels)
    return -1;
  return m_slotMap[srv][imageChannel];
}

void LQuillonStream::ResetChannelMap()
{
  for (auto& row : m_slotMap)
    std::fill(std::begin(row), std::end(row), -1);
}

bool LQuillonStream::AddImageEntry(int slot, std::int64_t time, bool empty)
{
  if (slot < 0 || slot >= m_slotsUsed)
    return false;
  LQuillonIndex& list = m_slotLists[slot];
  const int size = list.GetSize();
  if (size > 0 && list[size - 1].time >= time) {
    if (empty)
      return false;
    // The earlier record stays in the file, unreferenced.
    auto& lastEntry = const_cast<LQuillonIndexEntry&>(list[size - 1]);
    lastEntry.position = m_layer.Tell();
    lastEntry.time = time;
    m_slotEndsEmpty[slot] = false;
    return true;
  }
  if (!list.Add(m_layer.Tell(), time))
    m_layer.Error().SetOutOfMemory();
  m_slotEndsEmpty[slot] = empty;
  return true;
}

void LQuillonStream::ReportRecordProgress(std::int64_t time)
{
  if (!m_recordProgress)
    return;
  const std::uint32_t now = GetSysTicks();
  if (m_lastProgressTick != 0 && TickDistance(now, m_lastProgressTick) < m_recordProgressInterval)
    return;
  m_lastProgressTick = now;
  m_recordProgress->OnRecordProgress(time, m_slotsUsed, m_imageCount, m_lostImages, m_layer.Tell());
}

bool LQuillonStream::Finalize()
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    const LQuillonIndex& list = m_slotLists[slot];
    if (list.GetSize() == 0 || m_slotEndsEmpty[slot])
      continue;
    // The image channel only names the slot in the console line; after a jump back the map may
    // no longer know it (-1).
    const int srv = m_slotServer[slot];
    int imageChannel = -1;
    for (int channel = 0; srv >= 0 && srv < kMaxServers && channel < kMaxImageChannels; ++channel) {
      if (m_slotMap[srv][channel] == slot)
        imageChannel = channel;
    }
    RecordEmptyInSlot(slot, list[list.GetSize() - 1].time + kClosingImageDelayUs, srv, imageChannel);
  }
  const std::int32_t position = m_layer.Tell();
  m_dataEnd = std::max(m_dataEnd, position);
  m_indexPosition = position;
  WriteIndex(*this);
  return !m_layer.IsError();
}
