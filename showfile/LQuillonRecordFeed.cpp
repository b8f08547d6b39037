#include "showfile/LQuillonRecordFeed.h"

#include <algorithm>
#include <iterator>

#include "showfile/LDspImage.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "system/modules/LMutexLock.h"

LQuillonRecordFeed::LQuillonRecordFeed(LQuillonStream& stream, LQuillonRecoveryNotes* notes)
  : m_stream(stream), m_notes(notes)
{
  std::fill(std::begin(m_named), std::end(m_named), -1);
}

void LQuillonRecordFeed::OnConnected(std::int32_t server) { m_stream.OnConnected(server); }

void LQuillonRecordFeed::OnParams(std::int32_t server, std::int32_t ch, std::int32_t subCh,
                                  const LChannelParams& params)
{
  m_stream.OnParams(server, ch, subCh, params);
}

void LQuillonRecordFeed::OnImage(std::int32_t server, std::int32_t imageChannel, const AMem<LDspImage>& image,
                                 std::int32_t sequenceA, std::int32_t sequenceB)
{
  if (!m_notes) {
    m_stream.OnImage(server, imageChannel, image, sequenceA, sequenceB);
    return;
  }
  m_stream.Lock().Lock();
  LMutexLock guard(&m_stream.Lock());
  // An image with words and valid times on an image channel that has no slot begins the next
  // slot, as long as the recording takes images: named before its record is written.
  const int next = m_stream.SlotsUsed();
  if (image && image->Count() > 0 && imageChannel >= 0 && imageChannel < LQuillonStream::kMaxImageChannels &&
      m_stream.FindStreamSlot(server, imageChannel) < 0 && next < LQuillonStream::kMaxSlots &&
      !m_stream.GetRecordingStopped()) {
    LDspImageInfo info;
    image->Analyze(info);
    if (info.startUs >= 0 && info.startUs <= info.endUs)
      Name(next, server);
  }
  m_stream.OnImage(server, imageChannel, image, sequenceA, sequenceB);
  // A slot begun otherwise (a DSP whose clock went back begins new slots for channels that had
  // some) is named before the next delivery.
  for (; m_begun < m_stream.SlotsUsed(); ++m_begun)
    Name(m_begun, m_stream.SlotServer(m_begun));
}

void LQuillonRecordFeed::Name(int slot, int server)
{
  if (m_named[slot] == server)
    return;
  m_named[slot] = server;
  m_notes->NameSlot(slot, server);
}
