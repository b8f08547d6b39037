#pragma once
// LQuillonIndex: the time-ordered list of one image slot (or of the embedded sound) that maps a
// time (for the sound a byte offset) to the position of a record in the deciphered show stream.
// Look-ups start from the entry found last and walk a few steps before they fall back to a
// binary search, so a show played frame by frame costs one or two comparisons per look-up.
//
// No lock of its own: the owning show stream's lock guards it.

#include <cstdint>

#include "system/defines/HArray.h"

class LArchiveBase;

struct LQuillonIndexEntry {
  std::int32_t position { 0 }; // of the record's tag in the deciphered stream
  std::int64_t time { 0 };     // microseconds; in the audio list the chunk's byte offset
};

class LQuillonIndex {
public:
  // Growth of the entry storage once an entry has been added or removed.
  static constexpr int kGrowth = 30000;
  // Walking steps from the cursor before a look-up falls back to a binary search.
  static constexpr int kWalkSteps = 4;
  // Units of the short serial form: image lists store milliseconds, the audio list bytes.
  static constexpr int kImageUnit = 1000;
  static constexpr int kAudioUnit = 1;

  LQuillonIndex() = default;

  void Clear();
  // Appends; the cursor becomes the new entry. False when the storage cannot grow.
  bool Add(std::int32_t position, std::int64_t time);
  // Removes one of the list's own entries (by address); the cursor becomes the last entry.
  bool Remove(const LQuillonIndexEntry* entry);
  // The last entry whose time (position) is at or before t; null when none.
  const LQuillonIndexEntry* FindByTime(std::int64_t t);
  const LQuillonIndexEntry* FindByPosition(std::int32_t p);
  // Adds delta to every position, first to last; false at the first one outside low..high
  // (entries before it, and it, keep their new positions).
  bool RelocatePositions(std::int32_t delta, std::int32_t low, std::int32_t high);

  // Short form: count, then per entry int32 position and int32 key / unit.
  void Write(LArchiveBase& archive, int unit) const;
  void Read(LArchiveBase& archive, int unit);
  // Long form: count, then per entry int32 position and int64 key.
  void WriteLong(LArchiveBase& archive) const;
  void ReadLong(LArchiveBase& archive);

  int GetSize() const { return m_entries.GetSize(); }
  const LQuillonIndexEntry* Entries() const { return m_entries.Data(); }
  const LQuillonIndexEntry& operator[](int i) const { return m_entries[i]; }
  // Index of the cursor entry, -1 when none.
  int Cursor() const { return m_cursor; }

private:
  template <typename Key> const LQuillonIndexEntry* Find(std::int64_t t, Key key);

  HArray<LQuillonIndexEntry> m_entries;
  int m_cursor { -1 };
};

// Counted int32 arrays (image words in records and in the preview stream). read_int32_array
// fills the first min(n, max) values, reads and drops the rest, and returns the stored count n;
// with strict, a count other than max records "Unexpected number of elements!".
std::int32_t read_int32_array(LArchiveBase& archive, std::int32_t* values, std::int32_t max, bool strict);
void write_int32_array(LArchiveBase& archive, const std::int32_t* values, std::int32_t count);
