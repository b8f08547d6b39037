#include "showfile/LQuillonRecordFeed.h"

#include "showfile/LQuillonRecoveryNotes.h"
#include "showfile/LQuillonStream.h"
#include "system/modules/LMutexLock.h"

void LQuillonRecordFeed::OnConnected(std::int32_t server) { m_stream.OnConnected(server); }

void LQuillonRecordFeed::OnParams(std::int32_t server, std::int32_t ch, std::int32_t subCh,
                                  const LChannelParams& params)
{
  m_stream.OnParams(server, ch, subCh, params);
}

void LQuillonRecordFeed::OnImage(std::int32_t server, std::int32_t imageChannel, const AMem<LDspImage>& image,
                                 std::int32_t sequenceA, std::int32_t sequenceB)
{
  m_stream.OnImage(server, imageChannel, image, sequenceA, sequenceB);
  if (!m_notes)
    return;
  int servers[LQuillonStream::kMaxSlots];
  int used = 0;
  {
    m_stream.Lock().Lock();
    LMutexLock guard(&m_stream.Lock());
    used = m_stream.SlotsUsed();
    if (used <= m_named.load())
      return;
    for (int slot = 0; slot < used; ++slot)
      servers[slot] = m_stream.SlotServer(slot);
  }
  // One delivering thread names each slot.
  int from = m_named.load();
  while (from < used && !m_named.compare_exchange_weak(from, used)) {
  }
  for (int slot = from; slot < used; ++slot)
    m_notes->NameSlot(slot, servers[slot]);
}
