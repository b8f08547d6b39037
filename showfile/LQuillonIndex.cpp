/*
 * Keeps a list of position and time pairs, finds the last pair at or before a given key, and
 * stores and restores the list through an archive. Both look-ups run through one template that
 * walks from a shared cursor and then falls back to a binary search, so entries must ascend in the
 * key searched; appending does not check this. Adding, removing, reading and successful look-ups
 * move the cursor. The two free functions at the end store counted int32 arrays in the same
 * count-first style.
 */
#include "showfile/LQuillonIndex.h"

#include <algorithm>

#include "system/archive/LArchiveBase.h"

namespace {

const char* const kOutOfMemory = "HArray: Out of memory!";

struct TimeKey {
  std::int64_t operator()(const LQuillonIndexEntry& e) const { return e.time; }
};
struct PositionKey {
  std::int64_t operator()(const LQuillonIndexEntry& e) const { return e.position; }
};

} // namespace

void LQuillonIndex::Clear()
{
  m_entries.SetSize(0);
  m_cursor = -1;
}

// The caller must append in ascending order, since nothing here sorts.
bool LQuillonIndex::Add(std::int32_t position, std::int64_t time)
{
  const int size = m_entries.GetSize();
  if (size == 0)
    m_entries.SetGrowth(kGrowth);
  if (!m_entries.SetSize(size + 1))
    return false;
  m_entries[size] = LQuillonIndexEntry { position, time };
  m_cursor = size;
  return true;
}

bool LQuillonIndex::Remove(const LQuillonIndexEntry* entry)
{
  if (m_entries.GetGrowth() < kGrowth)
    m_entries.SetGrowth(kGrowth);
  const int size = m_entries.GetSize();
  const LQuillonIndexEntry* first = m_entries.Data();
  // The address must lie inside the current storage, because the index is computed from it. A
  // pointer kept from before the storage grew may no longer match.
  if (!entry || !first || entry < first || entry >= first + size)
    return false;
  if (!m_entries.Remove(m_entries.At(int(entry - first)), 1))
    return false;
  m_cursor = m_entries.GetSize() - 1;
  return true;
}

// With equal keys the last of them is returned, on the walk as in the binary search. The result
// points into the list's storage, so it should not be kept across a change of the list.
template <typename Key> const LQuillonIndexEntry* LQuillonIndex::Find(std::int64_t t, Key key)
{
  const int size = m_entries.GetSize();
  if (size <= 0)
    return nullptr;
  const LQuillonIndexEntry* e = m_entries.Data();
  if (m_cursor >= 0 && m_cursor < size) {
    int current = m_cursor;
    if (key(e[current]) <= t) {
      int moves = 0;
      // The walk ends only when the next entry is later than t or missing. From cursor 10 it can
      // settle on entries 10 to 13; a fourth advance uses up the steps and leaves the rest to the
      // binary search.
      for (; moves < kWalkSteps; ++moves) {
        if (current + 1 < size && key(e[current + 1]) <= t) {
          ++current;
        } else {
          m_cursor = current;
          return e + current;
        }
      }
    } else {
      for (int moves = 0; moves < kWalkSteps; ++moves) {
        // Even the first entry is later than t, so nothing matches; the cursor rests at 0 for the
        // next look-up.
        if (current == 0) {
          m_cursor = 0;
          return nullptr;
        }
        --current;
        if (key(e[current]) <= t) {
          m_cursor = current;
          return e + current;
        }
      }
    }
  }
  int low = 0;
  int high = size - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    if (key(e[mid]) <= t) {
      // Entries above high are known to be later than t, so mid == high needs no look at its
      // neighbour, which also keeps mid + 1 inside the list. For keys 10, 20, 30 and t = 25, mid
      // is 1 and 30 > 25 ends the search there.
      if (mid == high || key(e[mid + 1]) > t) {
        m_cursor = mid;
        return e + mid;
      }
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return nullptr;
}

const LQuillonIndexEntry* LQuillonIndex::FindByTime(std::int64_t t) { return Find(t, TimeKey()); }

const LQuillonIndexEntry* LQuillonIndex::FindByPosition(std::int32_t p) { return Find(p, PositionKey()); }

bool LQuillonIndex::RelocatePositions(std::int32_t delta, std::int32_t low, std::int32_t high)
{
  LQuillonIndexEntry* e = m_entries.Data();
  for (int i = 0; i < m_entries.GetSize(); ++i) {
    // The sum is formed in 64 bits so that the range check sees the true value, even where the
    // stored 32-bit position wraps.
    const std::int64_t moved = std::int64_t(e[i].position) + delta;
    e[i].position = std::int32_t(std::uint32_t(moved));
    if (moved < low || moved > high)
      return false;
  }
  return true;
}

void LQuillonIndex::Write(LArchiveBase& archive, int unit) const
{
  if (unit <= 0)
    unit = 1;
  const int size = m_entries.GetSize();
  archive.WriteCount(size);
  for (int i = 0; i < size; ++i) {
    archive.WriteInt32(m_entries[i].position);
    // The division drops the remainder: 1234567 with unit 1000 is stored as 1234 and reads back as
    // 1234000.
    archive.WriteInt32(std::int32_t(m_entries[i].time / unit));
  }
}

void LQuillonIndex::WriteLong(LArchiveBase& archive) const
{
  const int size = m_entries.GetSize();
  archive.WriteCount(size);
  for (int i = 0; i < size; ++i) {
    archive.WriteInt32(m_entries[i].position);
    archive.WriteInt64(m_entries[i].time);
  }
}

namespace {

// Reads n stored entries into the list. The storage grows as entries actually arrive (doubling,
// from the growth step), so a damaged count cannot make it allocate for data that is not there;
// reading stops at the first archive error and the list keeps the entries read before it.
template <typename ReadEntry>
void ReadEntries(LArchiveBase& archive, HArray<LQuillonIndexEntry>& entries, int n, ReadEntry readEntry,
                 const char* outOfMemory)
{
  int filled = 0;
  while (filled < n && !archive.IsError()) {
    // For n = 100000 the targets are 30000, 60000 and 100000.
    const int target = int(std::min<std::int64_t>(n, std::max<std::int64_t>(2 * std::int64_t(filled), LQuillonIndex::kGrowth)));
    if (!entries.SetSize(target)) {
      archive.Error().SetError(outOfMemory);
      entries.SetSize(0);
      LQuillonIndexEntry scratch;
      for (int i = filled; i < n && !archive.IsError(); ++i)
        readEntry(scratch);
      return;
    }
    for (; filled < target; ++filled) {
      readEntry(entries[filled]);
      if (archive.IsError())
        break; // an entry cut short by the end of the data is not kept
    }
  }
  // Cuts off the slots that were allocated but never filled, so that look-ups don't meet them.
  if (filled < entries.GetSize())
    entries.SetSize(filled);
}

} // namespace

void LQuillonIndex::Read(LArchiveBase& archive, int unit)
{
  Clear();
  const int n = std::max(archive.ReadCount(), 0);
  ReadEntries(
    archive, m_entries, n,
    [&](LQuillonIndexEntry& e) {
      e.position = archive.ReadInt32();
      // Widened before multiplying, as 3000000 times 1000 no longer fits in 32 bits.
      e.time = std::int64_t(archive.ReadInt32()) * unit;
    },
    kOutOfMemory);
  m_cursor = m_entries.GetSize() > 0 ? 0 : -1;
}

void LQuillonIndex::ReadLong(LArchiveBase& archive)
{
  Clear();
  const int n = std::max(archive.ReadCount(), 0);
  ReadEntries(
    archive, m_entries, n,
    [&](LQuillonIndexEntry& e) {
      e.position = archive.ReadInt32();
      e.time = archive.ReadInt64();
    },
    kOutOfMemory);
  m_cursor = m_entries.GetSize() > 0 ? 0 : -1;
}

std::int32_t read_int32_array(LArchiveBase& archive, std::int32_t* values, std::int32_t max, bool strict)
{
  const std::int32_t n = archive.ReadCount();
  // Keeps the clamp's upper bound from falling below 0, and makes a null target keep nothing.
  if (max < 0 || !values)
    max = 0;
  const std::int32_t kept = std::clamp(n, 0, max);
  // The kept values read into their place in large pieces, then turned from big-endian in place:
  // as many whole values as arrived, zeros for the rest (as reading them one by one gives). A
  // shortage is recorded by the archive's source.
  constexpr std::int32_t kPieceValues = 65536;
  std::int32_t whole = 0;
  while (whole < kept) {
    const int bytes = int(std::min(kept - whole, kPieceValues)) * 4;
    const int got = std::clamp(archive.ReadRaw(values + whole, bytes, bytes), 0, bytes);
    for (std::int32_t i = whole; i < whole + got / 4; ++i) {
      const auto* b = reinterpret_cast<const unsigned char*>(values + i);
      values[i] = std::int32_t(std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3]);
    }
    // Only whole values count: 10 bytes received give 2 values, and the fill below overwrites the
    // 2 stray bytes with zeros.
    whole += got / 4;
    if (got < bytes)
      break;
  }
  std::fill(values + whole, values + kept, 0);
  // The rest is dropped; a count beyond the data ends at the archive's end-of-file error.
  for (std::int32_t i = kept; i < n && !archive.IsError(); ++i)
    archive.ReadInt32();
  if (strict && n != max)
    archive.Error().SetError("Unexpected number of elements!");
  return n;
}

void write_int32_array(LArchiveBase& archive, const std::int32_t* values, std::int32_t count)
{
  if (count < 0 || !values)
    count = 0;
  archive.WriteCount(count);
  for (std::int32_t i = 0; i < count; ++i)
    archive.WriteInt32(values[i]);
}
