#pragma once
// LQuillonRecordFeed: the deliveries of the preview connections into a recording. Each goes to the
// show file (LQuillonStream, on the delivering "PreviewCli" task), and a slot that a delivery
// begins is named in the notes kept beside the recording (LQuillonRecoveryNotes::NameSlot,
// unsynced) in the same locked section of the stream's lock, before the slot's first record is
// written: the layer may hand records to the system during any delivery, the one that begins the
// slot too, and no other delivery comes between. Only a slot that a DSP's clock going back
// begins for channels that had one is named right after its delivery: the stream alone decides
// that. The stream and the notes never call each other: this object calls both.

#include "showfile/LQuillonClientCallback.h"
#include "showfile/LQuillonStream.h"

class LQuillonRecoveryNotes;

class LQuillonRecordFeed : public LQuillonClientCallback {
public:
  // Neither is owned; both outlive the deliveries (the connections are detached and their tasks
  // joined first). notes may be null: the deliveries then only reach the stream.
  LQuillonRecordFeed(LQuillonStream& stream, LQuillonRecoveryNotes* notes);

  void OnConnected(std::int32_t server) override;
  void OnParams(std::int32_t server, std::int32_t ch, std::int32_t subCh, const LChannelParams& params) override;
  void OnImage(std::int32_t server, std::int32_t imageChannel, const AMem<LDspImage>& image, std::int32_t sequenceA,
               std::int32_t sequenceB) override;

private:
  // Names the slot for server in the notes unless they name it so already. The stream's lock
  // held.
  void Name(int slot, int server);

  LQuillonStream& m_stream;
  LQuillonRecoveryNotes* m_notes;
  // Guarded by the stream's lock: the DSP each slot was last named for (-1: none; set by the
  // constructor), and the slots the stream had begun at the end of the last delivery.
  int m_named[LQuillonStream::kMaxSlots];
  int m_begun { 0 };
};
