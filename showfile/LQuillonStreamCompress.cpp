// The compression pass: rewrites a finished show file into a new, clean one (sound replaced or
// removed, pictures and user data changed, duplicates and images over a frame-rate limit
// dropped, images re-encoded with fresh tables, written in time order with the sound
// interleaved ahead of them) through a temporary file, then puts the result in place of the
// destination and into streamable order. The source file is only read; a failure before the
// replacement leaves the destination as it was.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "media/sound/LOggVorbisStream.h"
#include "showfile/LQuillonStream.h"
#include "showfile/LScanPoint.h"
#include "showfile/QuillonPassFiles.h"
#include "showfile/LBitLArchive.h"
#include "system/archive/LArchiveXString.h"
#include "system/fs/LTmpFile.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/LSysTaskPool.h"
#include "system/modules/NumberText.h"
#include "system/modules/SysTime.h"

namespace {

constexpr std::int32_t kThrottleTicks = 6;
constexpr int kScanPoints = 65536;
constexpr int kBitmapRefs = 1024;
constexpr int kScanOversampling = 4;
// Sound is decoded this far past the next image before the image is written.
constexpr std::int64_t kSoundLeadUs = 5000000;
// Frame-rate limit: the interval used for limits of 0.1 images per second or less.
constexpr std::int64_t kSlowestIntervalUs = 10000000;
constexpr float kSlowestLimit = 0.1f;
constexpr std::int64_t kFrameUs = 40000;
constexpr int kConsoleWidth = 79;

const char* const kTextAborted = "Aborted by user!";
const char* const kTextTooShort = "File too short!";

// Lanes of the pass: at most this many readers of the source at once.
constexpr std::int32_t kMaxLanes = 16;
// Images of a batch per lane: enough to even out images of different sizes, few enough that
// the batch's images (96 KiB each at most) stay a few MiB.
constexpr int kImagesPerLane = 8;
// Room for one image's record bits at first (they grow as needed).
constexpr int kRecordBitsBytes = 16384;

std::atomic<std::int32_t> g_passLanes { 0 };

void ClearConsoleLine()
{
  const XAString<char> line = XAString<char>::Format("%l\r", "", kConsoleWidth);
  std::fputs(line.CStr(), stderr);
}

const char* Timecode(std::int64_t time) { return timecode_text(std::int32_t(time / kFrameUs)); }

} // namespace

struct LQuillonStream::CompressRun {
  LQuillonCompressProgressInterface* progress { nullptr };
  const char* destinationPath { nullptr };
  const char* sourcePathName { nullptr };
  CError error;

  // Destroyed in reverse order: buffers and decoder, locks, streams (closing their files), then
  // the temporary files that were not moved into place.
  LTmpFile tmpResult;
  LTmpFile tmpSound;
  LQuillonStream source;
  LQuillonStream destination;
  LQuillonStream sound;
  LQuillonStream* soundSource { nullptr };
  AMem<LDspImage> lastKept; // the duplicate removal's image before the one compared
  AMem<char> soundBuffer;
  LOggVorbisStream decoder;

  // The images of the duplicate removal, pass 1 and pass 2 are read, decoded, coded and scanned
  // side by side by lanes, each with its own reader of the source, in batches; the run's thread
  // then takes the batch's results in order, so that the file does not depend on the number of
  // lanes. Pass 2 writes one batch while the lanes work on the next. A lane's job touches only
  // its lane and the batch items it takes; the destination's tables are only read meanwhile.
  enum class LaneWork { Read, Statistics, Records };
  struct Lane {
    LQuillonStream reader;
    LDspImageCodec statistics; // pass 1: this lane's counts
    AMem<LScanPoint> points;
    AMem<LDspBitmapRef> refs;
  };
  struct Item {
    const LQuillonIndexEntry* entry { nullptr };
    int slot { 0 };
    int srv { -1 };
    AMem<LDspImage> image;
    XAString<char> bits; // the record bits, when the destination compresses
    bool read { false };
    bool marks[kPresenceCount] {};
  };
  struct Batch {
    CompressRun* run { nullptr };
    LaneWork work { LaneWork::Read };
    std::vector<Item> items;
    int count { 0 };
    std::atomic<int> next { 0 };  // the next item a lane takes
    std::unique_ptr<LSysTaskPool::Batch> jobs; // while started on the pool
  };
  std::vector<std::unique_ptr<Lane>> lanes;
  Batch batches[2];

  float fraction { 0.0f };
  float step { 0.0f };
  std::int64_t imageTotal { 0 };
  std::uint32_t lastReportTick { 0 };
  bool firstOfStage { true };

  bool sorted { true };
  std::int32_t soundWritten { 0 };
  std::int32_t removed { 0 };

  // "Error while creating '<destination>'!" and, on the next line, the reason: the one given, or
  // the destination's own error (the system's, for a write that failed).
  bool FailCreating(const CError& reason = CError())
  {
    const CError why = reason.IsError() ? reason : destination.GetError();
    XAString<char> text = XAString<char>("Error while creating '") + destinationPath + "'!";
    if (why.IsError())
      text += "\n" + why.GetErrorText();
    error.SetError(text);
    return false;
  }
  // "Error while reading '<source>'!" and the reason a reader of the source holds: the source is
  // damaged or cut short, not the destination.
  bool FailReading()
  {
    CError why = source.GetError();
    for (const auto& lane : lanes) {
      if (!why.IsError())
        why = lane->reader.GetError();
    }
    // Without an error the record lay outside the data the source holds.
    XAString<char> text = XAString<char>("Error while reading '") + sourcePathName + "'!\n";
    text += why.IsError() ? why.GetErrorText() : XAString<char>(kTextTooShort);
    error.SetError(text);
    return false;
  }
  bool Fail(const CError& e)
  {
    if (!error.IsError())
      error.Merge(e.IsError() ? e : CError::FromText("Error!"));
    return false;
  }
  bool Report(const char* text, float at)
  {
    if (progress && !progress->OnCompressProgress(text, at)) {
      error.SetError(kTextAborted);
      return false;
    }
    return true;
  }
  void StartStage() { firstOfStage = true; }

  // The destination must be writable before any work is done. The check leaves nothing under
  // the destination's name, also when the run fails or is killed later: an existing destination
  // is opened for writing as it stands (nothing is created, truncated or written); for a new one
  // a probe file of another name shows that its folder takes a file, and is removed again.
  bool CheckDestinationWritable()
  {
    WIN32_FIND_DATAA found;
    const HANDLE find = FindFirstFileA(destinationPath, &found);
    const DWORD lookup = find == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (find != INVALID_HANDLE_VALUE)
      FindClose(find);
    LArchiveFile check;
    if (lookup != ERROR_FILE_NOT_FOUND) {
      // Exists, or cannot be looked up (a missing folder, say): opening reports why.
      check.Open(destinationPath, LArchiveFileMode::Update, true);
    } else {
      LTmpFile probe;
      const XAFsName<char> folder = XAFsName<char>(destinationPath).DirPart();
      if (!probe.Create(true, folder.IsEmpty() ? nullptr : folder.CStr(), "tmp"))
        return FailCreating();
      check.Open(probe.CStr(), LArchiveFileMode::Create, true);
      check.Close(false);
    }
    check.Close(false);
    if (check.IsError())
      return Fail(check.Error());
    return true;
  }
  // True for the first image of a stage and then at most once per kThrottleTicks.
  bool Throttle()
  {
    const std::uint32_t now = GetSysTicks();
    if (!firstOfStage && std::abs(std::int32_t(now - lastReportTick)) < kThrottleTicks)
      return false;
    firstOfStage = false;
    lastReportTick = now;
    return true;
  }
  float StageFraction(std::int64_t processed) const
  {
    return imageTotal > 0 ? fraction + step * float(double(processed) / double(imageTotal)) : fraction;
  }

  bool Run(LQuillonCompressProgressInterface* progressInterface, const char* sourcePath, const char* destinationPathIn,
           bool compress, std::int32_t quality, bool removeDuplicates, bool reduceFrameRate, float frameRateLimit,
           bool replaceSound, const char* soundPath, bool deleteBitmaps, const LQuillonBitmap* bitmaps,
           std::int32_t bitmapCount, bool deleteUserData, const XAString<char>* userData,
           const std::uint8_t* userDataDeleteMarks, std::int32_t userDataCount);
  bool RemoveDuplicates();
  bool ReduceFrameRate(float limit);
  bool Pass1(bool compress, std::int32_t quality);
  bool Pass2();
  bool TransferSound(const LQuillonIndexEntry* next);
  void MarkChannels(Lane& lane, Item& item);

  bool OpenLanes(const char* sourcePath);
  void CloseLanes();
  // Starts the batch's count items on the lanes (with one lane: runs them here and now);
  // FinishBatch waits until they are done.
  void StartBatch(Batch& batch, LaneWork work);
  void FinishBatch(Batch& batch);
  static void LaneJob(void* context, std::int32_t lane);
  void ProcessItem(Lane& lane, LaneWork work, Item& item);
};

void LQuillonStream::SetPassLanes(std::int32_t lanes) { g_passLanes.store(std::max<std::int32_t>(lanes, 0)); }

bool LQuillonStream::CompressRun::OpenLanes(const char* sourcePath)
{
  std::int32_t count = g_passLanes.load();
  if (count <= 0)
    count = LSysTaskPool::Shared().WorkerCount();
  count = std::clamp<std::int32_t>(count, 1, kMaxLanes);
  for (std::int32_t i = 0; i < count; ++i) {
    auto lane = std::make_unique<Lane>();
    if (!lane->reader.Open(sourcePath))
      return Fail(lane->reader.GetError());
    lanes.push_back(std::move(lane));
  }
  for (Batch& batch : batches) {
    batch.run = this;
    batch.items.resize(std::size_t(count) * kImagesPerLane);
    for (Item& item : batch.items) {
      if (!item.image.Alloc(1))
        return FailCreating();
    }
  }
  return true;
}

void LQuillonStream::CompressRun::CloseLanes()
{
  for (Batch& batch : batches) {
    FinishBatch(batch);
    batch.items.clear();
    batch.count = 0;
  }
  lanes.clear();
}

void LQuillonStream::CompressRun::StartBatch(Batch& batch, LaneWork work)
{
  batch.work = work;
  batch.next.store(0);
  const int jobs = std::min<int>(int(lanes.size()), batch.count);
  if (jobs <= 1) {
    LaneJob(&batch, 0);
    return;
  }
  batch.jobs = std::make_unique<LSysTaskPool::Batch>(&LaneJob, &batch, jobs);
  LSysTaskPool::Shared().Start(*batch.jobs);
}

void LQuillonStream::CompressRun::FinishBatch(Batch& batch)
{
  if (!batch.jobs)
    return;
  LSysTaskPool::Shared().Wait(*batch.jobs, LSysTaskPool::kWaitForever);
  batch.jobs.reset();
}

void LQuillonStream::CompressRun::LaneJob(void* context, std::int32_t index)
{
  Batch& batch = *static_cast<Batch*>(context);
  CompressRun& run = *batch.run;
  Lane& lane = *run.lanes[std::size_t(index)];
  lane.reader.m_lock.Lock();
  LMutexLock guard(&lane.reader.m_lock);
  for (int i = batch.next.fetch_add(1); i < batch.count; i = batch.next.fetch_add(1))
    run.ProcessItem(lane, batch.work, batch.items[std::size_t(i)]);
}

void LQuillonStream::CompressRun::ProcessItem(Lane& lane, LaneWork work, Item& item)
{
  item.bits.Clear();
  item.read = lane.reader.ReadImageAtEntry(item.entry, *item.image);
  if (!item.read || work == LaneWork::Read)
    return;
  const LDspImage& image = *item.image;
  if (work == LaneWork::Statistics) {
    image.Compress(lane.statistics, nullptr);
    return;
  }
  if (destination.m_codec.IsActive() && image.Count() > 0) {
    LArchiveXString<XAString<char>> out(kRecordBitsBytes);
    {
      LBitLArchive bits(&out);
      image.Compress(destination.m_codec, &bits);
      bits.Flush();
    }
    item.bits = out.GetString();
  }
  MarkChannels(lane, item);
}

bool LQuillonStream::CompressRun::RemoveDuplicates()
{
  // An image equal to the last one kept goes. Equality is an equivalence (the same commands,
  // times aside), so an image equals the last one kept exactly when it equals the image before
  // it: the lanes read a run of images, then each is compared with its predecessor here.
  StartStage();
  std::int64_t processed = 0;
  Batch& batch = batches[0];
  std::vector<int> drop;
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    LQuillonIndex& list = source.m_slotLists[slot];
    // The last entry (the closing image) is never compared; the first only as a predecessor.
    int i = 0;
    bool havePrevious = false;
    while (i < list.GetSize() - 1) {
      batch.count = std::min<int>(int(batch.items.size()), list.GetSize() - 1 - i);
      for (int k = 0; k < batch.count; ++k)
        batch.items[std::size_t(k)].entry = &list[i + k];
      StartBatch(batch, LaneWork::Read);
      FinishBatch(batch);
      drop.clear();
      for (int k = 0; k < batch.count; ++k) {
        const LQuillonIndexEntry& entry = list[i + k];
        if (Throttle()) {
          if (progress) {
            if (!Report("Compressing (remdup)...", StageFraction(processed)))
              return false;
          } else {
            const XAString<char> line = XAString<char>::Format("Removing duplicates (%d) at Ch%d %s...\r", removed,
                                                               slot, Timecode(entry.time));
            std::fputs(line.CStr(), stderr);
          }
        }
        Item& item = batch.items[std::size_t(k)];
        if (!item.read)
          return FailReading();
        if (havePrevious && item.image->Equals(*lastKept)) {
          drop.push_back(i + k);
          ++removed;
          --imageTotal;
        } else {
          ++processed;
        }
        // The predecessor of the next image, kept or not (equal to the last kept either way).
        std::swap(item.image, lastKept);
        havePrevious = true;
      }
      // Removed back to front, so that the positions still to go stay where they were.
      for (auto at = drop.rbegin(); at != drop.rend(); ++at) {
        if (!list.Remove(&list[*at]))
          return FailCreating();
      }
      i += batch.count - int(drop.size());
    }
  }
  return true;
}

bool LQuillonStream::CompressRun::ReduceFrameRate(float limit)
{
  std::int64_t interval = kSlowestIntervalUs;
  if (limit > kSlowestLimit)
    interval = std::int64_t(1000000.0f / limit);
  StartStage();
  std::int64_t processed = 0;
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    LQuillonIndex& list = source.m_slotLists[slot];
    int i = 0; // the anchor; the candidate and the follower come after it
    while (i + 2 < list.GetSize()) {
      if (Throttle()) {
        if (progress) {
          if (!Report("Compressing (reduce fps)...", StageFraction(processed)))
            return false;
        } else {
          const XAString<char> line = XAString<char>::Format("Reducing fps (%d) at Ch%d %s...\r", removed, slot,
                                                             Timecode(list[i + 1].time));
          std::fputs(line.CStr(), stderr);
        }
      }
      if (list[i + 2].time - list[i].time > interval) {
        ++i;
        ++processed;
      } else {
        if (!list.Remove(&list[i + 1]))
          return FailCreating();
        ++removed;
        --imageTotal;
      }
    }
  }
  return true;
}

bool LQuillonStream::CompressRun::Pass1(bool compress, std::int32_t quality)
{
  LDspImageCodec& codec = destination.m_codec;
  if (compress)
    codec.SetQuality(quality);
  else
    codec.CopyQuality(source.m_codec);
  if (!codec.InitStatistics())
    return FailCreating();
  for (auto& lane : lanes) {
    lane->statistics.CopyQuality(codec);
    if (!lane->statistics.InitStatistics())
      return FailCreating();
  }
  StartStage();
  std::int64_t processed = 0;
  Batch& batch = batches[0];
  batch.count = 0;
  auto runBatch = [&]() {
    StartBatch(batch, LaneWork::Statistics);
    FinishBatch(batch);
    for (int k = 0; k < batch.count; ++k) {
      if (!batch.items[std::size_t(k)].read)
        return false;
    }
    batch.count = 0;
    return true;
  };
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    LQuillonIndex& list = source.m_slotLists[slot];
    for (int i = 0; i < list.GetSize(); ++i) {
      if (Throttle()) {
        if (progress) {
          if (!Report("Compressing (pass1)...", StageFraction(processed)))
            return false;
        } else {
          const XAString<char> line =
            XAString<char>::Format("Compression Pass 1 at Ch%d %s...\r", slot, Timecode(list[i].time));
          std::fputs(line.CStr(), stderr);
        }
      }
      batch.items[std::size_t(batch.count++)].entry = &list[i];
      if (batch.count == int(batch.items.size()) && !runBatch())
        return FailReading();
      ++processed;
    }
  }
  if (batch.count > 0 && !runBatch())
    return FailReading();
  // Counts are sums (saturating at the same bound), so the lanes' shares add up to the counts
  // of one reader.
  for (auto& lane : lanes) {
    for (int q = 0; q < LDspImageCodec::kQuantities; ++q) {
      const LHuffHistogram& part = lane->statistics.Statistics(q);
      LHuffHistogram& total = codec.Statistics(q);
      for (const std::int32_t symbol : part.Counted()) {
        if (!total.Add(symbol, part.Get(symbol)))
          return FailCreating();
      }
    }
    lane->statistics.ClearStatistics();
  }
  ClearConsoleLine();
  if (!codec.BuildTables())
    return FailCreating();
  return true;
}

void LQuillonStream::CompressRun::MarkChannels(Lane& lane, Item& item)
{
  std::fill(std::begin(item.marks), std::end(item.marks), false);
  if (item.srv < 0 || item.srv >= kMaxServers || !destination.m_presenceTables[item.srv])
    return;
  if ((!lane.points && !lane.points.Alloc(kScanPoints)) || (!lane.refs && !lane.refs.Alloc(kBitmapRefs))) {
    item.read = false;
    return;
  }
  auto mark = [&](int ch, int subCh) {
    if (ch < LChannelParamsTable::kChannels && subCh < LChannelParamsTable::kSubChannels)
      item.marks[ch * LChannelParamsTable::kSubChannels + subCh] = true;
  };
  const LDspImage& image = *item.image;
  const int n = image.SimulateScan(lane.points.Data(), kScanPoints, nullptr, false, false, 1.0f, 1.0f, 1.0f, 1.0f,
                                   kScanOversampling, nullptr, nullptr);
  for (int i = 0; i < n; ++i)
    mark(lane.points[i].ch, lane.points[i].subCh);
  const int r = image.GetBitmapRefs(lane.refs.Data(), kBitmapRefs);
  for (int i = 0; i < r; ++i)
    mark(lane.refs[i].ch, lane.refs[i].subCh);
}

bool LQuillonStream::CompressRun::TransferSound(const LQuillonIndexEntry* next)
{
  LQuillonStream& from = *soundSource;
  if (soundWritten >= from.m_playableAudioLength)
    return true;
  if (!soundBuffer && !soundBuffer.AllocRaw(kAudioChunkBytes)) {
    error.SetOutOfMemory();
    return false;
  }
  if (next && decoder.IsOpen()) {
    // Decode ahead until the sound plays 5 s past the next image; the data source's cursor
    // then tells how many sound bytes the decoder needed for that.
    for (;;) {
      const std::int64_t at = decoder.TellUs();
      if (at >= 0 && at + from.m_seedTime > next->time + kSoundLeadUs)
        break;
      bool changed = false;
      if (decoder.ReadChunk(soundBuffer.Data(), kAudioChunkBytes, changed) <= 0)
        break;
    }
  }
  for (;;) {
    if (soundWritten >= from.m_playableAudioLength)
      break;
    if (next && soundWritten >= from.m_audioCursor)
      break;
    const std::int32_t n = std::min(std::int32_t(kAudioChunkBytes), from.m_playableAudioLength - soundWritten);
    if (from.ReadAudio(soundWritten, soundBuffer.Data(), n, n) != n)
      return &from == &source ? FailReading() : FailCreating(from.GetError());
    if (!destination.WriteAudio(soundWritten, soundBuffer.Data(), n))
      return FailCreating();
    soundWritten += n;
  }
  return true;
}

bool LQuillonStream::CompressRun::Pass2()
{
  int cursor[kMaxSlots] {};
  if (soundSource->m_audioLength >= 1 && !decoder.Reopen(soundSource))
    return FailCreating();
  for (auto& presence : destination.m_presenceTables) {
    if (presence)
      std::fill(presence.Data(), presence.Data() + kPresenceCount, false);
  }

  std::int64_t lastTime = 0;
  std::int32_t lastPosition = INT_MIN;
  std::int64_t imagesWritten = 0;
  StartStage();
  auto report = [&]() {
    if (!progress || !Throttle())
      return true;
    const std::int32_t playable = soundSource->m_playableAudioLength;
    const double soundPart = soundWritten < playable ? double(soundWritten) / double(playable) : 1.0;
    const double imagePart = imageTotal > 0 ? double(imagesWritten) / double(imageTotal) : 1.0;
    return Report("Compressing (pass2)...", fraction + step * float(std::min(soundPart, imagePart)));
  };
  // The next images in file order (by time, then by position) into a batch.
  auto fill = [&](Batch& batch) {
    batch.count = 0;
    while (batch.count < int(batch.items.size())) {
      int nextSlot = -1;
      const LQuillonIndexEntry* next = nullptr;
      for (int slot = 0; slot < kMaxSlots; ++slot) {
        const LQuillonIndex& list = source.m_slotLists[slot];
        if (cursor[slot] >= list.GetSize())
          continue;
        const LQuillonIndexEntry& e = list[cursor[slot]];
        if (!next || e.time < next->time || (e.time == next->time && e.position < next->position)) {
          next = &e;
          nextSlot = slot;
        }
      }
      if (!next)
        break;
      Item& item = batch.items[std::size_t(batch.count++)];
      item.entry = next;
      item.slot = nextSlot;
      item.srv = source.m_slotServer[nextSlot];
      ++cursor[nextSlot];
    }
    if (batch.count > 0)
      StartBatch(batch, LaneWork::Records);
  };
  int writing = 0;
  fill(batches[writing]);
  for (;;) {
    Batch& batch = batches[writing];
    FinishBatch(batch);
    if (batch.count == 0) {
      if (!report())
        return false;
      return TransferSound(nullptr);
    }
    // The lanes take the next batch while this one is written.
    fill(batches[1 - writing]);

    for (int k = 0; k < batch.count; ++k) {
      Item& item = batch.items[std::size_t(k)];
      if (!report())
        return false;
      if (!TransferSound(item.entry))
        return false;
      if (item.entry->time != lastTime && item.entry->position < lastPosition)
        sorted = false;
      lastTime = item.entry->time;
      lastPosition = item.entry->position;
      if (!item.read)
        return FailReading();
      const XAString<char>* bits = destination.m_codec.IsActive() && item.image->Count() > 0 ? &item.bits : nullptr;
      if (!destination.RecordImageAt(item.srv, item.slot, item.entry->time, item.image.Data(), 0, 0, bits))
        return FailCreating();
      if (item.srv >= 0 && item.srv < kMaxServers && destination.m_presenceTables[item.srv]) {
        bool* marks = destination.m_presenceTables[item.srv].Data();
        for (int i = 0; i < kPresenceCount; ++i)
          marks[i] = marks[i] || item.marks[i];
      }
      ++imagesWritten;
    }
    writing = 1 - writing;
  }
}

CError LQuillonStream::Compress(LQuillonCompressProgressInterface* progress, const char* sourcePath,
                                const char* destinationPath, bool compress, std::int32_t quality,
                                bool removeDuplicates, bool reduceFrameRate, float frameRateLimit, bool replaceSound,
                                const char* soundPath, bool deleteBitmaps, const LQuillonBitmap* bitmaps,
                                std::int32_t bitmapCount, bool deleteUserData, const XAString<char>* userData,
                                const std::uint8_t* userDataDeleteMarks, std::int32_t userDataCount)
{
  auto run = std::make_unique<CompressRun>();
  if (!run->Run(progress, sourcePath, destinationPath, compress, quality, removeDuplicates, reduceFrameRate,
                frameRateLimit, replaceSound, soundPath, deleteBitmaps, bitmaps, bitmapCount, deleteUserData, userData,
                userDataDeleteMarks, userDataCount)) {
    if (!run->error.IsError())
      run->error.SetError(kTextAborted);
  }
  return run->error;
}

CError LQuillonStream::CompressDefault(LQuillonCompressProgressInterface* progress, const char* sourcePath,
                                       const char* destinationPath, std::int32_t quality, bool removeDuplicates,
                                       bool reduceFrameRate, float frameRateLimit)
{
  return Compress(progress, sourcePath, destinationPath, true, quality, removeDuplicates, reduceFrameRate,
                  frameRateLimit, false, nullptr, false, nullptr, 0, false, nullptr, nullptr, 0);
}

bool LQuillonStream::CompressRun::Run(LQuillonCompressProgressInterface* progressInterface, const char* sourcePath,
                                      const char* destinationPathIn, bool compress, std::int32_t quality,
                                      bool removeDuplicates, bool reduceFrameRate, float frameRateLimit,
                                      bool replaceSound, const char* soundPath, bool deleteBitmaps,
                                      const LQuillonBitmap* bitmaps, std::int32_t bitmapCount, bool deleteUserData,
                                      const XAString<char>* userData, const std::uint8_t* userDataDeleteMarks,
                                      std::int32_t userDataCount)
{
  progress = progressInterface;
  // Stages counted in the progress: sound, duplicates, frame rate (pass 1 is added below).
  int stages = (replaceSound ? 1 : 0) + (removeDuplicates ? 1 : 0) + (reduceFrameRate ? 1 : 0);
  if (!Report("Compressing...", 0.0f))
    return false;
  std::fputs("SortFile...\r", stderr);
  destinationPath = destinationPathIn && *destinationPathIn ? destinationPathIn : sourcePath;
  sourcePathName = sourcePath;
  if (!sourcePath || !*sourcePath)
    return FailCreating();

  if (!CheckDestinationWritable())
    return false;

  source.m_lock.Lock();
  LMutexLock sourceGuard(&source.m_lock);
  if (!source.Open(sourcePath))
    return Fail(source.GetError());
  const bool pass1 = compress || source.m_codec.IsActive();
  stages += (pass1 ? 1 : 0) + 2;
  step = 1.0f / float(stages);
  for (const auto& list : source.m_slotLists)
    imageTotal += list.GetSize();

  destination.m_lock.Lock();
  LMutexLock destinationGuard(&destination.m_lock);
  sound.m_lock.Lock();
  LMutexLock soundGuard(&sound.m_lock);
  if (!quillon_pass::CreateTmpFile(tmpResult, "tmp"))
    return Fail(CError::FromText("Cannot create tmp file!"));
  if (!destination.Create(tmpResult.CStr()))
    return FailCreating(destination.GetError());
  destination.m_writing = false;

  destination.SetTimeRange(source.m_startTime, source.m_endTime);
  for (int srv = 0; srv < kMaxServers; ++srv) {
    destination.m_paramTables[srv] = source.m_paramTables[srv];
    destination.m_presenceTables[srv] = source.m_presenceTables[srv];
  }

  if (!deleteBitmaps) {
    for (int i = 0; i < source.m_pictureCount && i < kMaxPictures; ++i)
      destination.SetBitmap(source.m_pictures[i], i);
  }
  if (bitmaps) {
    for (int i = 0; i < bitmapCount; ++i) {
      const XAString<char> text = XAString<char>::Format("Adding bitmap '%s'...", bitmaps[i].FileName().CStr());
      if (!Report(text.CStr(), fraction))
        return false;
      if (!destination.SetBitmap(bitmaps[i], -1))
        return FailCreating();
    }
  }

  for (int i = 0; i < kMaxUserData; ++i) {
    const bool marked = userDataDeleteMarks && i < userDataCount && userDataDeleteMarks[i] != 0;
    if (userData && i < userDataCount && !userData[i].IsEmpty() && !marked) {
      destination.SetUserData(i, userData[i]);
      continue;
    }
    if (!source.m_userData[i].IsEmpty() && !deleteUserData && !marked)
      destination.SetUserData(i, source.m_userData[i]);
  }

  soundSource = &source;
  if (replaceSound) {
    if (!quillon_pass::CreateTmpFile(tmpSound, "tmp"))
      return Fail(CError::FromText("Cannot create tmp file!"));
    if (!sound.Create(tmpSound.CStr()))
      return Fail(sound.GetError());
    sound.m_writing = false;
    if (soundPath && *soundPath) {
      if (!Report("Compressing (audio)...", fraction))
        return false;
      if (!sound.ImportAudioFile(soundPath))
        return FailCreating();
    }
    if (!sound.Close(false))
      return Fail(sound.GetError());
    if (!sound.Open(tmpSound.CStr()))
      return Fail(sound.GetError());
    fraction += step;
    if (!Report("Compressing (audio)...", fraction))
      return false;
    soundSource = &sound;
  }

  if (!lastKept.Alloc(1))
    return FailCreating();
  if (!OpenLanes(sourcePath))
    return false;

  if (removeDuplicates) {
    if (!RemoveDuplicates())
      return false;
    ClearConsoleLine();
    fraction += step;
    if (!Report("Compressing (remdup)...", fraction))
      return false;
  }
  if (reduceFrameRate) {
    if (!ReduceFrameRate(frameRateLimit))
      return false;
    ClearConsoleLine();
    fraction += step;
    if (!Report("Compressing (reduce fps)...", fraction))
      return false;
  }
  if (pass1) {
    if (!Pass1(compress, quality))
      return false;
    fraction += step;
    if (!Report("Compressing (pass1)...", fraction))
      return false;
  }
  if (!Pass2())
    return false;
  fraction += step;
  if (!Report("Compressing (pass2)...", fraction))
    return false;
  ClearConsoleLine();
  CloseLanes();

  if (!source.Close(false))
    return Fail(source.GetError());
  if (!destination.Close(false))
    return FailCreating(destination.GetError());
  bool copiedOnly = false;
  if (!quillon_pass::ReplaceFile(tmpResult.CStr(), destinationPath, &copiedOnly))
    return FailCreating(CError::FromLastSystemError());
  tmpResult.Detach();
  std::fputs(sorted ? "Was sorted!\n" : "Was not sorted! (should not happen unless just recorded...)\n", stderr);

  const CError streamable = MakeStreamable(progress, fraction, step, destinationPath, nullptr);
  if (streamable.IsError())
    return Fail(streamable);
  fraction += step;
  return Report("Compressing...", fraction);
}
