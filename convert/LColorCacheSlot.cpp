/*
 * Decides under SysLock which of several concurrently built tables a slot keeps.
 */
#include "convert/LColorCacheSlot.h"

#include "system/modules/LMutex.h"
#include "system/modules/LMutexLock.h"

LColorCacheSlot::~LColorCacheSlot()
{
  // Unpublished first, so that Get cannot return memory already freed.
  m_table.store(nullptr, std::memory_order_release);
  m_block.Clear();
}

const std::uint8_t* LColorCacheSlot::Publish(AMem<std::uint8_t>& block)
{
  AMem<std::uint8_t> loser;
  const std::uint8_t* published;
  {
    SysLock.Lock();
    LMutexLock unlock(&SysLock);
    published = m_table.load(std::memory_order_acquire);
    if (!published && block) {
      m_block.Take(block);
      published = m_block.Data();
      // Stored after m_block owns the finished table, so acquiring readers see complete cells.
      m_table.store(published, std::memory_order_release);
    } else {
      loser.Take(block);
    }
  }
  // The table that lost is freed outside the lock.
  loser.Clear();
  return published;
}
