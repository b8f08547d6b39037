/*
 * Passes each delivery straight to the stream and, where there are notes, keeps a call on the
 * stream's layer for as long as it lives, so that the notes are told before data goes out.
 */
#include "showfile/LQuillonRecordFeed.h"

#include "showfile/LQuillonRecoveryNotes.h"
#include "system/modules/LMutexLock.h"

LQuillonRecordFeed::LQuillonRecordFeed(LQuillonStream& stream, LQuillonRecoveryNotes* notes)
  : m_stream(stream), m_notes(notes)
{
  if (!m_notes)
    return;
  // The layer's writer holds this lock, so the call and its context are not changed in the middle
  // of a write.
  m_stream.Lock().Lock();
  LMutexLock guard(&m_stream.Lock());
  m_stream.Layer().SetHandOver(&LQuillonRecordFeed::HandOver, this);
}

LQuillonRecordFeed::~LQuillonRecordFeed()
{
  if (!m_notes)
    return;
  // With the lock held no hand-over is running, and once the call is cleared none can reach this
  // object after it is gone.
  m_stream.Lock().Lock();
  LMutexLock guard(&m_stream.Lock());
  m_stream.Layer().SetHandOver(nullptr, nullptr);
}

void LQuillonRecordFeed::HandOver(void* context, std::int64_t end)
{
  auto* feed = static_cast<LQuillonRecordFeed*>(context);
  // m_notes needs no null check here: the constructor sets this call only where there are notes.
  feed->m_notes->Ahead(feed->m_stream, end);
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
  m_stream.OnImage(server, imageChannel, image, sequenceA, sequenceB);
}
