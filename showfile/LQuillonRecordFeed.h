#pragma once
// LQuillonRecordFeed: the deliveries of the preview connections into a recording. Each goes to the
// show file (LQuillonStream, on the delivering "PreviewCli" task under the stream's lock), and a
// slot that a delivery began is named in the notes kept beside the recording right after it
// (LQuillonRecoveryNotes::NameSlot, unsynced, under the notes' own lock alone), before the
// delivering thread hands that slot more records. The stream and the notes never call each
// other: this object calls both, one after the other, holding neither's lock for the other.

#include <atomic>

#include "showfile/LQuillonClientCallback.h"

class LQuillonRecoveryNotes;
class LQuillonStream;

class LQuillonRecordFeed : public LQuillonClientCallback {
public:
  // Neither is owned; both outlive the deliveries (the connections are detached and their tasks
  // joined first). notes may be null: the deliveries then only reach the stream.
  LQuillonRecordFeed(LQuillonStream& stream, LQuillonRecoveryNotes* notes) : m_stream(stream), m_notes(notes) {}

  void OnConnected(std::int32_t server) override;
  void OnParams(std::int32_t server, std::int32_t ch, std::int32_t subCh, const LChannelParams& params) override;
  void OnImage(std::int32_t server, std::int32_t imageChannel, const AMem<LDspImage>& image, std::int32_t sequenceA,
               std::int32_t sequenceB) override;

private:
  LQuillonStream& m_stream;
  LQuillonRecoveryNotes* m_notes;
  // The slots named so far; slots begin in order, so they are named in order too.
  std::atomic<int> m_named { 0 };
};
