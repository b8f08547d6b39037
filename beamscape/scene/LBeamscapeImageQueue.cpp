#include "beamscape/scene/LBeamscapeImageQueue.h"

#include <algorithm>
#include <cstring>
#include <new>

bool LBeamscapeImageQueue::Add(const LDspImage& image, const LChannelParamsTable& table, bool trackTime)
{
  if (m_count == int(m_entries.size())) {
    std::unique_ptr<Entry> entry(new (std::nothrow) Entry);
    if (!entry)
      return false;
    m_entries.push_back(std::move(entry));
  }
  Entry& entry = *m_entries[std::size_t(m_count)];
  const int words = std::clamp(image.Count(), 0, LDspImage::kMaxWords);
  if (words > 0)
    std::memcpy(entry.image.Words(), image.Words(), std::size_t(words) * sizeof(std::uint32_t));
  entry.image.SetCount(words);
  entry.table = &table;
  entry.trackTime = trackTime;
  ++m_count;
  return true;
}

void LBeamscapeImageQueue::BuildJob(void* context, std::int32_t)
{
  Slot& slot = *static_cast<Slot*>(context);
  slot.builder.BuildImage(slot.entry->image, *slot.entry->table, slot.passes);
}

void LBeamscapeImageQueue::Build(const LBeamscapeSceneBuilder& view, LSysTaskPool& pool, Deliver deliver,
                                 void* context)
{
  const int count = m_count;
  m_count = 0;
  if (count <= 0)
    return;
  // Twice as many images in flight as workers (at least two more): images are handed back in
  // order, so a slot is free again only once every image before it is drawn; with few spare
  // slots one slow image (a worker that shares its processor) leaves the others idle.
  const int workers = pool.WorkerCount();
  int room = std::min(count, std::max({ 1, 2 * workers, workers + 2 }));
  while (int(m_slots.size()) < room) {
    std::unique_ptr<Slot> slot(new (std::nothrow) Slot);
    if (!slot)
      break;
    m_slots.push_back(std::move(slot));
  }
  room = std::min(room, int(m_slots.size()));
  if (room <= 0)
    return;
  for (int i = 0; i < room; ++i)
    m_slots[std::size_t(i)]->builder.TakeViewFrom(view);

  const auto start = [&](int k) {
    Slot& slot = *m_slots[std::size_t(k % room)];
    slot.entry = m_entries[std::size_t(k)].get();
    slot.batch.emplace(&BuildJob, &slot, 1);
    pool.Start(*slot.batch);
  };
  for (int k = 0; k < room; ++k)
    start(k);
  for (int k = 0; k < count; ++k) {
    Slot& slot = *m_slots[std::size_t(k % room)];
    pool.Wait(*slot.batch, LSysTaskPool::kWaitForever);
    slot.batch.reset();
    deliver(context, slot.passes, slot.entry->trackTime);
    if (k + room < count)
      start(k + room);
  }
}

void LBeamscapeImageQueue::Release()
{
  m_count = 0;
  m_entries.clear();
  m_entries.shrink_to_fit();
  m_slots.clear();
  m_slots.shrink_to_fit();
}

const LScanPoint* LBeamscapeImageQueue::FirstPointBuffer() const
{
  return m_slots.empty() ? nullptr : m_slots.front()->passes.points.Data();
}
