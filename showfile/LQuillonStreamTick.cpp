// One frame of the player: the image of every slot at the play clock's time. Most frames find
// the images of the last one (a slot's image lasts several frames), so only the slots whose
// record changed are read; those are decoded side by side, each lane reading through its own
// enciphering layer over the same file, because one layer has one position and one buffer.

#include <algorithm>
#include <atomic>

#include "showfile/LQuillonStream.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/LSysTaskPool.h"

namespace {

// At most this many lanes (each a file handle and a layer's buffers).
constexpr std::int32_t kMaxTickLanes = 16;

std::atomic<std::int32_t> g_tickLanes { 0 };

} // namespace

// The slots to read, in slot order, and the lanes' layers; lane 0 is the stream's own layer,
// used by the calling thread. A lane takes the next slot to read until none is left, so each
// slot is read by one lane and written by it alone.
struct LQuillonStream::TickRun {
  struct Read {
    std::int32_t slot { 0 };
    std::int32_t position { 0 };
    LDspImage* image { nullptr };
    int lane { 0 };
    bool ok { false };
  };
  const LDspImageCodec* codec { nullptr };
  LArchiveCrypt* layers[kMaxTickLanes] {};
  Read reads[kMaxSlots];
  int count { 0 };
  std::atomic<int> next { 0 };

  void TakeReads(int lane)
  {
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      Read& read = reads[i];
      read.lane = lane;
      read.ok = ReadImageRecord(*layers[lane], *codec, read.position, *read.image);
    }
  }
  // Job i of the pool's batch is lane i + 1.
  static void Job(void* context, std::int32_t index) { static_cast<TickRun*>(context)->TakeReads(index + 1); }
};

void LQuillonStream::SetTickLanes(std::int32_t lanes) { g_tickLanes.store(std::max<std::int32_t>(lanes, 0)); }

const LDspImage* LQuillonStream::TickImage(std::int32_t slot) const
{
  if (slot < 0 || slot >= kMaxSlots || m_tickRecords[slot] < 0)
    return nullptr;
  return m_tickImages[slot].Data();
}

bool LQuillonStream::OpenTickLanes(int lanes)
{
  if (m_tickLanesFailed)
    return false;
  // A file being written has its last blocks only in its layer's buffer.
  if (!m_open || m_created)
    return false;
  while (int(m_tickLanes.size()) < lanes - 1) {
    auto lane = std::make_unique<TickLane>();
    bool opened = false;
    if (!m_memoryText.IsEmpty())
      opened = lane->memory.OpenRead(m_memoryText, m_memoryLength) && lane->layer.Attach(&lane->memory, false);
    else if (!m_path.IsEmpty())
      opened = lane->file.Open(m_path.CStr(), int(LArchiveFileMode::Read), true) &&
               lane->layer.Attach(&lane->file, false);
    // The file at the path may have been replaced since the stream opened it: a lane must read
    // the same layer.
    if (!opened || lane->layer.FileValue() != m_layer.FileValue() || lane->layer.GetSize() != m_layer.GetSize()) {
      m_tickLanes.clear();
      m_tickLanesFailed = true;
      return false;
    }
    m_tickLanes.push_back(std::move(lane));
  }
  return true;
}

bool LQuillonStream::ReadTickImages(std::int64_t time, std::int32_t count)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  count = std::clamp<std::int32_t>(count, 0, kMaxSlots);
  auto forget = [&](int from) { std::fill(m_tickRecords + from, m_tickRecords + kMaxSlots, -1); };
  forget(count);
  if (m_layer.IsError()) {
    forget(0);
    return false;
  }
  if (!m_open || (m_playableLimit > 0 && time >= m_playableLimit)) {
    forget(0);
    return true;
  }

  TickRun run;
  run.codec = &m_codec;
  const std::int32_t size = m_layer.GetSize();
  for (int slot = 0; slot < count; ++slot) {
    const LQuillonIndexEntry* entry = m_slotLists[slot].FindByTime(time);
    // A damaged index entry must not move the reader outside the data.
    if (!entry || entry->position < 0 || entry->position >= size) {
      m_tickRecords[slot] = -1;
      continue;
    }
    if (entry->position == m_tickRecords[slot])
      continue;
    LDspImage* image = m_tickImages[slot].Data();
    if (!image)
      image = m_tickImages[slot].New();
    if (!image) {
      m_tickRecords[slot] = -1;
      continue;
    }
    TickRun::Read& read = run.reads[run.count++];
    read.slot = slot;
    read.position = entry->position;
    read.image = image;
  }
  if (run.count == 0)
    return true;

  LSysTaskPool& pool = LSysTaskPool::Shared();
  const std::int32_t wanted = g_tickLanes.load();
  int lanes = wanted > 0 ? wanted : pool.WorkerCount() + 1;
  lanes = std::clamp(std::min(lanes, run.count), 1, int(kMaxTickLanes));
  if (lanes > 1 && !OpenTickLanes(lanes))
    lanes = 1;
  run.layers[0] = &m_layer;
  for (int lane = 1; lane < lanes; ++lane)
    run.layers[lane] = &m_tickLanes[std::size_t(lane - 1)]->layer;
  {
    // The calling thread reads too and, once no slot is left, calls off the lanes that have not
    // begun, so the tick never waits for a worker that is busy elsewhere.
    LSysTaskPool::Batch helpers(&TickRun::Job, &run, lanes - 1);
    pool.Start(helpers);
    run.TakeReads(0);
    pool.Cancel(helpers);
    pool.Wait(helpers, LSysTaskPool::kWaitForever);
  }

  // As if read one slot after another: the first failure is the stream's error, and no slot
  // after it is read.
  for (int i = 0; i < run.count; ++i) {
    const TickRun::Read& read = run.reads[i];
    if (read.ok) {
      m_tickRecords[read.slot] = read.position;
      continue;
    }
    // The stream's own layer may have failed too, but only on a later slot: the error of this
    // one is the one that counts.
    if (read.lane > 0)
      m_layer.Error() = run.layers[read.lane]->Error();
    forget(read.slot);
    // A lane's reader that holds an error would fail every read from now on.
    m_tickLanes.clear();
    return false;
  }
  return true;
}
