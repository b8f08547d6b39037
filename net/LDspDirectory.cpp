/*
 * Keeps the DSPs heard on the network in one locked list and drops stale ones as part of searching
 * it. AddOrUpdate, Remove and GetSnapshot take the lock and then go through Find, so expiry needs
 * no timer. Closing sets the flag and empties the list under the same lock, and updates test the
 * flag before they touch the lock.
 */
#include "net/LDspDirectory.h"

#include "system/defines/StrFunctions.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/SysTime.h"

std::atomic<bool>& dsp_directory_closed_flag()
{
  // Never destroyed: it must outlive the global directory.
  static std::atomic<bool>* flag = new std::atomic<bool>(false);
  return *flag;
}

LDspDirectory::LDspDirectory() = default;

// A null flag falls back to the object's own one, so m_closed can be used without a test.
LDspDirectory::LDspDirectory(std::atomic<bool>* closedFlag) : m_closed(closedFlag ? closedFlag : &m_ownClosed) {}

LDspDirectory::~LDspDirectory()
{
  // The flag is set before the lock is destroyed, so an update that comes later returns at its
  // first test.
  m_lock.Lock();
  m_entries.SetSize(0);
  m_closed->store(true);
  m_lock.Unlock();
  m_lock.CloseAndDestroy();
}

HArrayIter<LDspEntry> LDspDirectory::Find(const char* name, bool matchName, std::uint32_t address, bool matchAddress)
{
  // With the tick at 100000 the cutoff is 70000: an entry last heard at 70000 gives difference 0
  // and goes, one heard at 70001 gives -1 and stays.
  const std::int32_t cutoff = std::int32_t(GetSysTicks()) - kExpiryTicks;
  for (int i = 0; i < m_entries.GetSize();) {
    const LDspEntry& entry = m_entries[i];
    // Signed difference: the tick counter may wrap.
    if (std::int32_t(std::uint32_t(cutoff) - std::uint32_t(entry.lastHeard)) >= 0) {
      m_entries.Remove(m_entries.At(i), 1);
      // The scan starts again from the front; entries already passed meet the same cutoff and
      // stay.
      i = 0;
      continue;
    }
    ++i;
  }
  if (!matchName && !matchAddress)
    return HArrayIter<LDspEntry>();
  for (int i = 0; i < m_entries.GetSize(); ++i) {
    const LDspEntry& entry = m_entries[i];
    if (matchAddress && entry.address != address)
      continue;
    if (matchName && !str_equal_nocase(entry.name.CStr(), name ? name : ""))
      continue;
    return m_entries.At(i);
  }
  return HArrayIter<LDspEntry>();
}

void LDspDirectory::AddOrUpdate(const XAString<char>& name, std::uint32_t address, std::int32_t info)
{
  if (m_closed->load())
    return;
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  const std::int32_t now = std::int32_t(GetSysTicks());
  // Name and address must both match, so a DSP announced under a new name gets a second entry.
  // Case is ignored, and a refreshed entry keeps its first spelling and its place.
  HArrayIter<LDspEntry> found = Find(name.CStr(), true, address, true);
  if (found) {
    found->lastHeard = now;
    found->info = info;
    return;
  }
  LDspEntry entry;
  entry.name = name;
  entry.address = address;
  entry.info = info;
  entry.lastHeard = now;
  m_entries.Append(entry); // a failed allocation leaves the list as it was
}

void LDspDirectory::Remove(std::uint32_t address)
{
  if (m_closed->load())
    return;
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  HArrayIter<LDspEntry> found = Find(nullptr, false, address, true);
  if (found)
    m_entries.Remove(found, 1);
}

void LDspDirectory::Close()
{
  if (m_closed->load())
    return;
  m_lock.Lock();
  // Tested again under the lock, since another thread may have closed the directory after the
  // first test.
  if (!m_closed->load()) {
    m_closed->store(true);
    m_entries.SetSize(0);
  }
  m_lock.Unlock();
}

HArray<LDspEntry> LDspDirectory::GetSnapshot()
{
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  // Called only to drop expired entries; with no criterion it finds nothing.
  Find(nullptr, false, 0, false);
  HArray<LDspEntry> copy;
  copy.Assign(m_entries);
  return copy;
}
