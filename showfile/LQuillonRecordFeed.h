#pragma once
// LQuillonRecordFeed: the deliveries of the preview connections into a recording. Each goes to the
// show file (LQuillonStream, on the delivering "PreviewCli" task), and the notes kept beside the
// recording (LQuillonRecoveryNotes) are written ahead of its records: the feed has the stream's
// layer tell it before it hands data to the system (LArchiveCrypt::SetHandOver), in any delivery
// or in the recording's WriteOut, and passes that on to the notes (Ahead) under the stream's lock,
// which the layer's writer holds. The stream and the notes never call each other: this object
// calls both.

#include "showfile/LQuillonClientCallback.h"
#include "showfile/LQuillonStream.h"

class LQuillonRecoveryNotes;

class LQuillonRecordFeed : public LQuillonClientCallback {
public:
  // Neither is owned; both outlive the deliveries (the connections are detached and their tasks
  // joined first) and this object, which takes its call off the layer when it goes. notes may be
  // null: the deliveries then only reach the stream.
  LQuillonRecordFeed(LQuillonStream& stream, LQuillonRecoveryNotes* notes);
  ~LQuillonRecordFeed();
  LQuillonRecordFeed(const LQuillonRecordFeed&) = delete;
  LQuillonRecordFeed& operator=(const LQuillonRecordFeed&) = delete;

  void OnConnected(std::int32_t server) override;
  void OnParams(std::int32_t server, std::int32_t ch, std::int32_t subCh, const LChannelParams& params) override;
  void OnImage(std::int32_t server, std::int32_t imageChannel, const AMem<LDspImage>& image, std::int32_t sequenceA,
               std::int32_t sequenceB) override;

private:
  // The layer's call: the stream's lock held by the thread that writes.
  static void HandOver(void* context, std::int64_t end);

  LQuillonStream& m_stream;
  LQuillonRecoveryNotes* m_notes;
};
