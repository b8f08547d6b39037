// Recording into a show file: slots, image and parameter records, lost-image counting, progress
// and the finalisation that writes the closing images, the index and the headers.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "showfile/LBitLArchive.h"
#include "showfile/LQuillonStream.h"
#include "system/archive/LArchiveXString.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/NumberText.h"
#include "system/modules/SysTime.h"

namespace {

// Sequence numbers are 16 bits and wrap.
constexpr int kSequenceModulo = 65536;
// Frames of 1/25 s in the timecode of the console lines.
constexpr std::int64_t kFrameUs = 40000;

// What the finalisation writes per slot and per image into the index of a recording from the
// DSPs (raw images: a list entry is a 32-bit position and a 64-bit time); at most, as counts
// take one to five bytes: the list's tag, server, slot and entry count.
constexpr std::int64_t kIndexEntryBytes = 12;
constexpr std::int64_t kSlotListHeaderBytes = 1 + 1 + 1 + 5;
// A raw image record at most: its tag and word count (counts), then the words. An empty image
// record is its tag.
constexpr std::int64_t kImageRecordHeaderBytes = 1 + 5;
constexpr std::int64_t kEmptyRecordBytes = 1;
// A parameter record in the index: tag, server, channel and sub-channel (one byte each), then
// the record.
constexpr std::int64_t kParamEntryHeaderBytes = 4;
// The room set aside in the file runs this far ahead of what the recording needs, so that the
// file grows once per step rather than once per image; and it covers the layer's padding of its
// last block.
constexpr std::int64_t kRoomStepBytes = 4 * 1024 * 1024;
constexpr std::int64_t kRoomSlackBytes = 64;

std::atomic<std::int64_t>& RecordLimitValue()
{
  static std::atomic<std::int64_t> limit { LQuillonStream::kRecordLimitBytes };
  return limit;
}

std::int64_t ParamEntryBytes(const LChannelParams& params)
{
  LArchiveXString<XAString<char>> out(256);
  params.Write(out, true);
  return kParamEntryHeaderBytes + out.Tell();
}

// Tick readings wrap; their difference is taken as a signed 32-bit number. Widened before the
// absolute value, which the most negative difference would overflow.
std::int64_t TickDistance(std::uint32_t a, std::uint32_t b) { return std::abs(std::int64_t(std::int32_t(a - b))); }

} // namespace

void LQuillonStream::OnConnected(std::int32_t server)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  ResetLostCounters(server);
  // The DSP may have started again meanwhile: its clock is measured afresh.
  m_placer.Reconnected(server);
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

void LQuillonStream::SetRecordLimit(std::int64_t bytes)
{
  RecordLimitValue().store(std::clamp<std::int64_t>(bytes, 0, kRecordLimitBytes));
}

std::int64_t LQuillonStream::RecordLimit() { return RecordLimitValue().load(); }

std::int32_t LQuillonStream::GetRefusedImages()
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  return m_refusedImages;
}

bool LQuillonStream::GetLimitReached()
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  return m_limitReached;
}

std::uint32_t LQuillonStream::GetWriteFailure()
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  return m_writeFailure;
}

bool LQuillonStream::GetRecordingStopped()
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  return Stopped();
}

void LQuillonStream::SetKeepDspTimes(bool keep)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  m_placer.SetKeepDspTimes(keep);
}

CError LQuillonStream::GetCompressFailure()
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  return m_compressFailure;
}

void LQuillonStream::SetRecordProgress(LQuillonRecordProgressInterface* progress, std::int32_t intervalTicks)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  m_recordProgress = progress;
  m_recordProgressInterval = intervalTicks;
  m_progressReported = false;
}

bool LQuillonStream::SetChannelParams(int srv, int ch, int subCh, const LChannelParams& params)
{
  if (srv < 0 || srv >= kMaxServers || !m_open)
    return false;
  ++m_paramChanges;
  // Once any record of a DSP arrives, all 64 of its records go into the index.
  const bool fresh = !m_paramTables[srv];
  if (!EnsureParamTables(srv, true))
    return false;
  const bool inRange = ch >= 0 && ch < LChannelParamsTable::kChannels && subCh >= 0 &&
    subCh < LChannelParamsTable::kSubChannels;
  const LChannelParams previous = inRange ? m_paramTables[srv]->Get(ch, subCh) : LChannelParams();
  const bool stored = m_paramTables[srv]->Set(ch, subCh, params);
  // The index must still fit below the size limit with the records as they now are.
  std::int64_t growth = 0;
  if (fresh)
    growth = ParamTableIndexBytes(srv);
  else if (stored)
    growth = ParamEntryBytes(params) - ParamEntryBytes(previous);
  if (growth > 0 && !RoomForRecord(0, growth)) {
    if (fresh) {
      m_paramTables[srv].Clear();
      m_presenceTables[srv].Clear();
    } else {
      m_paramTables[srv]->Set(ch, subCh, previous);
    }
    LimitReachedProgress();
    return false;
  }
  m_paramIndexBytes += growth;
  if (!stored)
    return false;
  if (!m_recordProgress) {
    const XAString<char> line = XAString<char>::Format("%s, Params Srv: %d, Ch: %d, SubCh: %d   \r",
                                                       timecode_text(0), srv, ch, subCh);
    std::fputs(line.CStr(), stderr);
  }
  return true;
}

std::int64_t LQuillonStream::ParamTableIndexBytes(int srv) const
{
  if (srv < 0 || srv >= kMaxServers || !m_paramTables[srv] || !m_presenceTables[srv])
    return 0;
  std::int64_t bytes = 0;
  for (int ch = 0; ch < LChannelParamsTable::kChannels; ++ch)
    for (int subCh = 0; subCh < LChannelParamsTable::kSubChannels; ++subCh)
      if (m_presenceTables[srv][ch * LChannelParamsTable::kSubChannels + subCh])
        bytes += ParamEntryBytes(m_paramTables[srv]->Get(ch, subCh));
  return bytes;
}

bool LQuillonStream::RoomForRecord(std::int64_t recordBytes, std::int64_t paramBytes)
{
  if (Stopped())
    return false;
  // Behind the data the finalisation writes a closing image into every slot that does not end
  // with one, then the index: each slot's list, the parameter records and the end tag. A
  // recording from the DSPs has no codec tables, sound, pictures or user data.
  std::int64_t finalisation = m_paramIndexBytes + paramBytes + 1;
  for (int slot = 0; slot < m_slotsUsed; ++slot) {
    const bool closing = !m_slotEndsEmpty[slot];
    const std::int64_t entries = m_slotLists[slot].GetSize() + (closing ? 1 : 0);
    if (entries > 0)
      finalisation += kSlotListHeaderBytes + entries * kIndexEntryBytes + (closing ? kEmptyRecordBytes : 0);
  }
  // The record's entry, in a new slot at worst, with a closing image behind it.
  const std::int64_t record = recordBytes + kSlotListHeaderBytes + 2 * kIndexEntryBytes + kEmptyRecordBytes;
  const std::int64_t end = std::int64_t(m_layer.Tell()) + record + finalisation;
  if (end <= m_recordLimit)
    return ReserveRoom(end);
  m_limitReached = true;
  return false;
}

bool LQuillonStream::ReserveRoom(std::int64_t plainEnd)
{
  const std::int64_t needed = LArchiveCrypt::kDataOffset + plainEnd + kRoomSlackBytes;
  if (needed <= m_roomEnd)
    return true;
  if (m_roomFile == INVALID_HANDLE_VALUE) {
    m_roomFile = CreateFileA(m_path.CStr(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_roomFile == INVALID_HANDLE_VALUE) {
      m_writeFailure = GetLastError();
      return false;
    }
  }
  // Where a step more cannot be had, the room needed is still enough.
  const std::int64_t most = LArchiveCrypt::kDataOffset + m_recordLimit + kRoomSlackBytes;
  for (const std::int64_t end : { std::min(needed + kRoomStepBytes, most), needed }) {
    LONG high = LONG(end >> 32);
    if (SetFilePointer(m_roomFile, LONG(std::uint32_t(end)), &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        SetEndOfFile(m_roomFile)) {
      m_roomEnd = end;
      return true;
    }
  }
  m_writeFailure = GetLastError();
  if (m_writeFailure == 0)
    m_writeFailure = ERROR_DISK_FULL;
  return false;
}

void LQuillonStream::ReleaseRoom(std::int64_t rawEnd)
{
  if (m_roomFile == INVALID_HANDLE_VALUE)
    return;
  LONG high = LONG(rawEnd >> 32);
  if (rawEnd < m_roomEnd && SetFilePointer(m_roomFile, LONG(std::uint32_t(rawEnd)), &high, FILE_BEGIN) !=
                              INVALID_SET_FILE_POINTER)
    SetEndOfFile(m_roomFile);
  CloseHandle(m_roomFile);
  m_roomFile = INVALID_HANDLE_VALUE;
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
  if (Stopped()) {
    LimitReachedProgress();
    return false;
  }
  if (srv < 0 || srv >= kMaxServers)
    return RecordImageAt(srv, imageChannel, 0, image, sequenceA, sequenceB); // refused there
  // An image without words carries no time of its own: it is taken as no image, as
  // RecordImageAt takes it, rather than as an image at time 0 that would drag the show's start
  // and the record clock back to 0.
  if (image && image->Count() > 0) {
    LDspImageInfo info;
    image->Analyze(info);
    if (info.startUs < 0 || info.startUs > info.endUs) {
      ++m_refusedImages;
      ReportRecordProgress(m_endTime);
      return false;
    }
    if (!RoomForRecord(kImageRecordHeaderBytes + 4 * std::int64_t(image->Count()), 0)) {
      LimitReachedProgress();
      return false;
    }
    const LQuillonPlacer::Times times = m_placer.TimeImage(srv, info, now);
    if (!m_timeRangeFixed) {
      if (m_imageCount == 0) {
        m_startTime = times.start;
        m_endTime = times.end;
      }
      m_startTime = std::min(m_startTime, times.start);
      m_endTime = std::max(m_endTime, times.end);
    }
    return RecordImageAt(srv, imageChannel, times.start, image, sequenceA, sequenceB);
  }
  if (!RoomForRecord(kEmptyRecordBytes, 0)) {
    LimitReachedProgress();
    return false;
  }
  const std::int64_t t = m_placer.TimeEmpty(srv, now);
  if (!m_timeRangeFixed)
    m_endTime = std::max(m_endTime, t);
  return RecordImageAt(srv, imageChannel, t, nullptr, sequenceA, sequenceB);
}

bool LQuillonStream::RecordImageAt(int srv, int imageChannel, std::int64_t time, const LDspImage* image,
                                   int /*sequenceA*/, int sequenceB, const XAString<char>* compressed)
{
  if (!m_open)
    return false;
  const bool nonEmpty = image && image->Count() > 0;
  if (srv < 0 || srv >= kMaxServers || imageChannel < 0 || imageChannel >= kMaxImageChannels) {
    if (nonEmpty)
      ++m_refusedImages;
    return false;
  }
  // Asked before the sequence numbers, as a real image decides its slot (a DSP whose times jumped
  // back starts new slots).
  int slot = nonEmpty ? m_placer.SlotForImage(srv, imageChannel, time) : m_placer.SlotOf(srv, imageChannel);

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
    if (slot < 0)
      slot = GetStreamSlot(srv, imageChannel);
    if (slot < 0) {
      ++m_refusedImages;
      ReportRecordProgress(time);
      return false;
    }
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
  const int known = m_placer.SlotOf(srv, imageChannel);
  if (known >= 0)
    return known;
  if (m_slotsUsed >= kMaxSlots)
    return -1;
  const int slot = m_slotsUsed++;
  m_placer.Assign(srv, imageChannel, slot);
  m_slotServer[slot] = srv;
  return slot;
}

int LQuillonStream::FindStreamSlot(int srv, int imageChannel) const { return m_placer.SlotOf(srv, imageChannel); }

bool LQuillonStream::AddImageEntry(int slot, std::int64_t time, bool empty)
{
  if (slot < 0 || slot >= m_slotsUsed)
    return false;
  LQuillonIndex& list = m_slotLists[slot];
  switch (LQuillonPlacer::ChangeFor(list, time, empty)) {
  case LQuillonPlacer::Change::None:
    return false;
  case LQuillonPlacer::Change::Replace: {
    // The earlier record stays in the file, unreferenced.
    auto& lastEntry = const_cast<LQuillonIndexEntry&>(list[list.GetSize() - 1]);
    lastEntry.position = m_layer.Tell();
    lastEntry.time = time;
    break;
  }
  case LQuillonPlacer::Change::Add:
    if (!list.Add(m_layer.Tell(), time))
      m_layer.Error().SetOutOfMemory();
    break;
  }
  m_slotEndsEmpty[slot] = empty;
  return true;
}

void LQuillonStream::ReportRecordProgress(std::int64_t time)
{
  if (!m_recordProgress)
    return;
  const std::uint32_t now = GetSysTicks();
  if (m_progressReported && TickDistance(now, m_lastProgressTick) < m_recordProgressInterval)
    return;
  m_progressReported = true;
  m_lastProgressTick = now;
  m_recordProgress->OnRecordProgress(time, m_slotsUsed, m_imageCount, m_lostImages, m_layer.Tell(), m_refusedImages);
}

void LQuillonStream::LimitReachedProgress()
{
  // Once, at once: the recording flow is waiting for progress and ends the recording.
  if (m_limitReachedReported)
    return;
  m_limitReachedReported = true;
  m_progressReported = false;
  ReportRecordProgress(m_endTime);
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
    for (int channel = 0; channel < kMaxImageChannels; ++channel) {
      if (m_placer.SlotOf(srv, channel) == slot)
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
