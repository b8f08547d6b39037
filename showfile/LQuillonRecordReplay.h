#pragma once
// LQuillonRecordReplay: places the records a killed recording left in its file, in the order they
// were written, by the recorder's own decisions (LQuillonPlacer), as Stop would have placed them.
//
// A record holds its image, and the image its DSP's times and channels, but not which DSP sent it
// nor when it arrived. The notes (LQuillonRecoveryNotes) tell, up to their last whole block, which
// slot every record went into, at what time, and which DSP each slot belongs to; those records
// are taken as the notes say. The records behind the notes, and all of them where there are no
// notes, are given to the DSP and the image channel that would have sent them: the slot of their
// channels whose DSP's clock they continue; where none does, a DSP whose clock they share (its
// channels are one DSP's), else a DSP of their own; a DSP that seems to jump back or step forward
// is told from a second DSP on its channels by the records that follow (whether the old clock
// goes on). When they arrived is taken from the times of the images before them (an image has
// just been output when it arrives), which is all the recorder's clock offsets need.
//
// Where a record cannot be given beyond doubt (two DSPs on the same channels whose clocks run
// within a few milliseconds of each other, as their steps show; a slot that no channel can take;
// a slot the notes give to another DSP), the placing stops: the show holds what was placed before
// it, and the replay says so and how long the recording went on (LeftOut, RecordedEnd).

#include <cstdint>
#include <functional>
#include <vector>

#include "showfile/LDspImage.h"
#include "showfile/LQuillonPlacer.h"
#include "showfile/LQuillonRecoveryNotes.h"

class LQuillonRecordReplay {
public:
  // Reads the record at a position: where it ends when it reads whole and was written (its image
  // into image; an empty one for a record of an image without words), -1 otherwise.
  using RecordReader = std::function<std::int32_t(std::int32_t position, LDspImage& image)>;

  // Two slots of the same channels whose DSP times continue an image within this much of each
  // other cannot be told apart.
  static constexpr std::int64_t kDoubtMarginUs = 30000;
  // Channels whose images start within this much of a DSP's last image share its clock.
  static constexpr std::int64_t kSameClockUs = 100000;
  // An image that starts this long after its slot's last image ended, or before it began, does
  // not simply continue it: the records that follow tell a step of its DSP from a second DSP.
  static constexpr std::int64_t kStepFitUs = 250000;
  // How far ahead the records are looked at, at most; of them, the images of one slot's channels
  // that tell whether its DSP's old clock goes on.
  static constexpr int kLookAheadRecords = 256;
  static constexpr int kOldClockImages = 3;
  // An image without words ends the image of a slot whose DSP sends nothing more on its channels
  // within this long of that image's end.
  static constexpr std::int64_t kDarkGapUs = 100000;
  // Steps from an image's start to the next of its slot that are longer or shorter than the one
  // before by a kStepParts-th, by turns, kStepTurnsTold times in a row, every two of them as
  // long together as the two before (within a tenth): the images of two DSPs in one slot.
  static constexpr std::int64_t kStepParts = 5;
  static constexpr int kStepTurnsTold = 10;

  LQuillonRecordReplay(RecordReader read, std::int32_t dataStart, LDspImage& image);

  // Places the records from the data start on; the notes (an empty State where there are none)
  // name what they name. Afterwards Placed() holds every slot with its DSP, its entries and its
  // ends-with-empty mark, the parameters the notes hold, the time range and the end of the last
  // record placed.
  void Run(const LQuillonRecoveryNotes::State& notes);

  const LQuillonRecoveryNotes::State& Placed() const { return m_out; }
  bool SlotEndsEmpty(int slot) const { return slot >= 0 && slot < kSlots && m_slots[slot].endsEmpty; }
  // The entries placed, of all slots.
  std::int32_t Images() const { return m_images; }
  // Where the last record placed ends (the data start when none was).
  std::int32_t DataEnd() const { return m_dataEnd; }
  // Records that read were left out: the placing stopped at a doubt.
  bool LeftOut() const { return m_doubtAt >= 0; }
  // How far the recording went on, about: the end of its last image that reads, on the show's
  // clock (the show's end time where nothing was left out).
  std::int64_t RecordedEnd() const { return m_recordedEnd; }
  // Where the reading ended: the first position behind the records placed or looked at where no
  // record reads and the notes name none further on.
  std::int32_t ReadEnd() const { return m_readEnd; }
  // Whether no record was placed by the notes (they are missing, or name none that reads).
  bool FromImagesAlone() const { return m_notedPlaced == 0; }

private:
  static constexpr int kSlots = 32;

  struct Record {
    std::int32_t position { 0 };
    std::int32_t end { 0 };
    bool empty { true };
    LDspImageInfo info;
  };
  // What the placing knows of a slot besides its entries: its channels, its DSP's times of its
  // last image, and its steps (for two DSPs in one slot).
  struct SlotTrail {
    bool used { false };
    bool endsEmpty { false };
    std::uint32_t chMask { 0 };
    std::uint32_t subChMask { 0 };
    std::int64_t dspStartUs { 0 };
    std::int64_t dspEndUs { 0 };
    std::int64_t lastTime { 0 };
    std::int64_t lastEnd { 0 };
    std::int32_t lastPosition { 0 };
    bool stepped { false };
    std::int64_t stepUs { 0 };
    std::int64_t pairUs { 0 };
    int turn { 0 };
    int turns { 0 };
    std::int32_t turnsFrom { -1 };
  };
  struct Key {
    std::uint32_t chMask { 0 };
    std::uint32_t subChMask { 0 };
  };
  struct Noted {
    std::int32_t position { 0 };
    int slot { 0 };
    std::int64_t time { 0 };
  };
  struct PlacedEntry {
    std::int32_t position { 0 };
    std::int32_t recordEnd { 0 };
    std::int64_t time { 0 };
    std::int64_t end { 0 };
    bool empty { false };
  };

  // The record at index i ahead of the current one (0: the current); false past the last that
  // reads.
  const Record* Ahead(int i);
  void Advance();
  // Reads the next record into the look-ahead, or where it does not read, the next the notes
  // name behind it; false at the end of the data.
  bool ReadNext();

  void TakeNoted(const Record& record, const Noted& noted);
  // False at a doubt.
  bool TakeImage(const Record& record);
  void TakeEmpty(const Record& record);
  // The DSP of an image on channels that no current slot has; -1 at a doubt.
  int ServerForNewChannels(const LDspImageInfo& info);
  int NewServer() const;
  // A new slot for srv, as the recorder would number it; -1 at a doubt.
  int NewSlot(int srv);
  // Whether a record ahead goes on with the slot's DSP clock as it was before the current image
  // (which then is another DSP's).
  bool OldClockGoesOn(int slot, const LDspImageInfo& info);
  // Whether the notes name a slot that begins next, of a DSP with nothing placed yet, whose
  // images may be on channels that slots have already (no record ahead is on others): the image
  // at hand may be its first.
  bool DspJoinedUnseen();
  // Whether the slot's DSP sends an image with words on its channels soon after its last.
  bool SendsOn(int slot);
  int ChannelOf(int srv, const LDspImageInfo& info);
  // The record into the slot at time (an image until end), replacing the slot's last entry.
  void AddEntry(int slot, const Record& record, std::int64_t time, std::int64_t end, bool replace);
  // The slot's DSP times, channels and steps after an image with words.
  void Trail(int slot, const Record& record, std::int64_t time, std::int64_t end);
  // Whether the other channels of srv go on with its clock in the records ahead, where the
  // image at hand leaves it: their DSP is not the slot's.
  bool OtherChannelsGoOn(int srv, int slot, const LDspImageInfo& info);
  // Gives the slot's channels a DSP of their own, whose clock stood as the slot's last image
  // left it; false where no DSP number is left.
  bool Split(int srv, int slot, const LDspImageInfo& info, int& into);
  void Doubt(std::int32_t position);
  // Drops what was placed from the doubt on, and estimates how long the recording went on.
  void Finish();
  // When the current record arrived, as a reading of the microsecond clock; the first image
  // arrives at its end (given on the recording's clock).
  std::uint32_t NowUs() const { return std::uint32_t(m_clockNow); }
  std::uint32_t NowFor(std::int64_t firstEndUs)
  {
    if (!m_clockSet)
      m_clockNow = firstEndUs;
    m_clockSet = true;
    return NowUs();
  }

  RecordReader m_read;
  std::int32_t m_dataStart;
  LDspImage& m_image;
  LQuillonPlacer m_placer;
  const LQuillonRecoveryNotes::State* m_notes { nullptr };
  std::vector<Noted> m_noted;
  std::size_t m_nextNoted { 0 };
  bool m_notedServer[LQuillonPlacer::kMaxServers] {};

  // The look-ahead: records read, from the current one on; where the next is read; m_ended once
  // the data ends.
  std::vector<Record> m_ahead;
  std::size_t m_aheadFirst { 0 };
  std::int32_t m_nextRead { 0 };
  bool m_ended { false };
  std::int32_t m_readEnd { 0 };

  LQuillonRecoveryNotes::State m_out;
  SlotTrail m_slots[kSlots];
  std::vector<PlacedEntry> m_placed[kSlots];
  int m_slotsUsed { 0 };
  // Per server: whether an image of it was taken, and its DSP time at the end of its last image.
  bool m_serverSeen[LQuillonPlacer::kMaxServers] {};
  std::int64_t m_serverDspEndUs[LQuillonPlacer::kMaxServers] {};
  int m_serverSlot[LQuillonPlacer::kMaxServers] {};
  std::vector<Key> m_channels[LQuillonPlacer::kMaxServers];
  // The recording's time when the current record arrived, as far as the records tell: the end
  // of the latest image taken.
  std::int64_t m_clockNow { 0 };
  bool m_clockSet { false };
  std::int32_t m_images { 0 };
  std::int32_t m_notedPlaced { 0 };
  std::int32_t m_dataEnd { 0 };
  std::int32_t m_doubtAt { -1 };
  std::int64_t m_recordedEnd { 0 };
};
