#pragma once
// LDspDirectory: the process-wide list of the DSPs heard on the network, in the order they were
// first heard. The discovery receiver writes it from the announcements; the DSP command client
// and the DSP selection dialog read copies. A DSP not heard for 30000 ticks (5 minutes) is
// dropped at the next lookup.
//
// Every operation takes the directory's own lock; callers receive copies, never references into
// the list. Once closed (at program exit) updates are ignored. The closed flag of the global
// directory lives beside the object (dsp_directory_closed_flag) and stays valid after the object
// is destroyed, so that a late record of the receiver task returns without touching the
// destroyed lock.

#include <atomic>
#include <cstdint>

#include "net/LDspEntry.h"
#include "system/defines/HArray.h"
#include "system/modules/LMutex.h"

class LDspDirectory {
public:
  static constexpr std::int32_t kExpiryTicks = 30000;
  static constexpr int kGrowth = 16;

  // A directory with its own closed flag.
  LDspDirectory();
  // A directory whose closed flag lives elsewhere (the global directory's outlives it).
  explicit LDspDirectory(std::atomic<bool>* closedFlag);
  ~LDspDirectory();
  LDspDirectory(const LDspDirectory&) = delete;
  LDspDirectory& operator=(const LDspDirectory&) = delete;

  // Refreshes the entry of that name and address (info and last heard), else appends one.
  void AddOrUpdate(const XAString<char>& name, std::uint32_t address, std::int32_t info);
  // Removes the entry with that address.
  void Remove(std::uint32_t address);
  // Empties the list; later updates are ignored.
  void Close();
  // A copy of the list after dropping expired entries; empty after Close.
  HArray<LDspEntry> GetSnapshot();
  bool IsClosed() const { return m_closed->load(); }

private:
  // The first entry matching the criteria that are asked for (none asked: no entry), after
  // dropping every expired entry. Called under the lock.
  HArrayIter<LDspEntry> Find(const char* name, bool matchName, std::uint32_t address, bool matchAddress);

  std::atomic<bool> m_ownClosed { false };
  std::atomic<bool>* m_closed { &m_ownClosed };
  LMutex m_lock { nullptr };
  HArray<LDspEntry> m_entries { 0, kGrowth };
};

// The closed flag of the global directory (false at start).
std::atomic<bool>& dsp_directory_closed_flag();
