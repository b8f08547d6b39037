#pragma once
// LQuillonRecordReplay: places the records a killed recording left in its file, in the order they
// were written, as Stop would have placed them: the slot that keeps each, its DSP and its time on
// the recording's clock (LQuillonPlacer times them, as it timed them for the recorder).
//
// What the notes name (LQuillonRecoveryNotes: slot, DSP and time of the records handed to the
// system) is placed exactly as named, and nothing undoes it. A record below the notes' data end
// that they do not name, outside the stretches a damaged block may have named (State::gaps), was
// replaced by a later image of its slot and stays unreferenced, as Stop leaves it. The rest is
// guessed: the records behind the notes (the turn the kill interrupted), those in such a
// stretch, and all of them where there are no notes. A guess only adds to what the notes name;
// it may replace a guess (an image no later than its slot's last), never a named entry.
//
// A record holds its image, and the image its channels and its start and end on its DSP's clock;
// not the DSP, not the image channel the recorder keyed its slot by, not when it arrived. The
// guessing rests on how the images of one image channel follow one another; not on how long they
// are, nor on their frames filling a steady rhythm. Where a DSP draws its images for their whole
// frame, each starts where the one before ended, or up to kOverlapUs before (a DSP catching up
// after a stall stamps an image early; the image after such a one starts as much after its end).
// Where it draws them shorter than their frame (a short image drawn faster), each starts after
// the rest of the frame, which the line learns from its images (its gap, up to kFrameGapUs); an
// image starting before the one before it ended is rare there (a catch-up by more than that
// rest). A line that has had one image may be either. A DSP on a busy machine stamps its frames
// late by varying amounts: they drift against one another, by as much as the records show
// (MeasureDrift), and an image is taken to begin where it should give or take that drift. The
// images of a slot so far make its line, and a record continues a line (is in its window) when
//  - it is on the line's channels and starts from kOverlapUs before the end of the line's last
//    image up to that end, or as much after it as that image started early, and the rest of its
//    frame and the drift later (while the line has had one image, any rest of a frame), or
//  - no line's window on its channels holds it, it is on other channels, starts where the line's
//    next would (to a unit of the clock words), and the line goes on no more on its own channels
//    (the image channel moved to other projector channels).
// A guessed image with words is placed by the first of these rules that applies:
//  1. In the windows of two lines: a doubt (two clocks interleave on the same channels).
//  2. In the window of one line: that line's, unless it begins before the end of the line's only
//     image by more than the drift (the line's catching up, or another DSP's image: nothing tells
//     which yet), a slot the notes name has no record yet (the record may be its first), or the
//     line goes on past this record (below: two records continue one line, and this may be
//     another's: a second layer begun, a DSP that joined on the line's channels, two clocks
//     interleaving). Those are doubts.
//  3. In no window: a step of a line on its channels (a pause, a lost image, a jump back) where
//     that line goes on no more and neither does another line of its DSP: a DSP steps on all its
//     channels together, and one of its lines going on with the old clock says that the record
//     is another DSP's. Nor a line that is dark while images without words go on coming within
//     two rounds of records: its DSP is still dark there, and the image another's; where another
//     line is dark too, they may be that one's, a doubt. Two such lines, or one while a slot the
//     notes name has no record yet: a doubt.
//  4. Else the first image of a new line, in the next slot as the recorder numbered them: of the
//     DSP the notes name for that slot (a doubt where they name none); without notes, of a new
//     DSP. Where it starts within kSameFrameUs (or the drift) of where another DSP's latest image
//     started, or of where its next would, it may be that DSP's as well: the records do not tell
//     one DSP's image channels from DSPs kept on one clock, and Placed() says so. Numbered apart,
//     each keeps its own clock and slots, as Stop keeps them for the other where one jumps.
// "Ahead" and "goes on" look at kStallImages images of each line on the line's channels: a DSP
// whose connection stalled delivers its next images in a burst behind those of others, and what
// it went on with would otherwise be taken for a step.
// An image ahead goes on the line when it continues it nearer to where it stood than to where that
// clock has got to, by more than the drift (one DSP that steps back and plays on reaches its old
// place on the new clock), or continues it after its end where on that clock it would begin
// before the end of the image there by more than the drift, and both clocks go on (a DSP's
// images overlap only where it catches up; another DSP's overlap at every frame). One begun with
// the image that clock has got to is a DSP catching up, which stamps the frames it outputs
// together alike; unless images begin two at a time frame after frame (a second layer, or DSP,
// with the same frames). So an image on channels no other line has is its line's, drifting as
// the records show, unless that line goes on without it.
// The notes name every slot the moment it begins, so with them every line is known and a step
// is told by elimination; without them a DSP may begin at any time, and the show says it was
// made from the images alone. Two DSPs on the same channels kept together by one clock whose
// images overlap by no more than the drift are, as far as the records tell, one DSP with frames
// of two lengths: that is how they are placed.
// An image without words ends the slot of a line that is not going on on its channels right
// after (which sends images, not darkness); of several, one not dark yet, the one whose image
// ended first: a darkness that begins in the wrong one of two going dark together is a frame off.
// Where all of them are dark, the one whose last came the longest ago: each sends one a frame,
// so a DSP dark on several channels counts a frame a round of them.
//
// At the first doubt the guessing stops for good: what was placed before it stands, every later
// record the notes do not name is left out (those they name are still placed), and Placed() says
// which stretches of show time were left out. So no guess rests on one that may have been wrong.
//
// Where a DSP's clock is far from the recording's, the placer times its image by when it arrived
// whenever it takes that DSP's clock afresh (its first image, a jump back). A record arrives just
// after its image was output, so the end of the latest image placed tells the recording's clock;
// a DSP dark on a channel sends an image without words every frame, each telling a frame (start
// to start of its images) more. Silence tells nothing: such an image's time counts as known only
// where the record before it is an image without words of its DSP or one the guess counted,
// or where an image of another DSP ahead, on that DSP's kept clock, ends within kArrivalKnownUs
// of the time taken; otherwise Placed() says from when the times may be early.

#include <cstdint>
#include <functional>
#include <vector>

#include "showfile/LDspImage.h"
#include "showfile/LQuillonPlacer.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "showfile/LQuillonStream.h"

class LQuillonRecordReplay {
public:
  // Reads the record at a position: where it ends when it reads whole and was written (its image
  // into image; an empty one for a record of an image without words), -1 otherwise.
  using RecordReader = std::function<std::int32_t(std::int32_t position, LDspImage& image)>;

  // The most an image is seen to start before the one before it of its image channel ended (up
  // to 21 ms, a DSP catching up after a stall), and a little more.
  static constexpr std::int64_t kOverlapUs = 25000;
  // How far the records are looked at ahead of a guess, at most: a line's next image comes a
  // frame later, a few records of every other image channel after it.
  static constexpr int kLookAheadRecords = 256;
  // A DSP's connection that stalls delivers its images late, in a burst behind those of the
  // others: a line's next image is looked for among this many images of each line on its
  // channels (400 ms at 25 a second).
  static constexpr int kStallImages = 10;
  // When an image arrived lies between the recording's clock before it and the end of a later
  // image of another DSP: this far apart (a frame or two, any phase), its time is Stop's.
  static constexpr std::int64_t kArrivalKnownUs = 100000;
  // An image without words belongs to no line whose next image starts this soon after its last
  // ended: that line is sending, not dark.
  static constexpr std::int64_t kDarkGapUs = 100000;
  // The rest of its frame after an image drawn shorter than the frame, at most (at 25 frames a
  // second): an image starting this long after the end of one may be its image channel's next.
  static constexpr std::int64_t kFrameGapUs = 40000;
  // How far a frame may begin from where the images before it say (its drift): a DSP that reads
  // its clock as it outputs a frame stamps it as late as its machine kept it from that. So the
  // simulated DSP, recorded by the program under Xvfb on 8 cores, drifted frame to frame by p90
  // 0.05-0.14 ms, p99 0.8-5.3 ms and at most 7.6 ms at a load of 9; by p90 0.8-1.3 ms, p99
  // 4.7-8.5 ms and at most 11.6 ms at 55 (more than 1 ms in 8-13 % of its frames); beside 24 busy
  // processes more (loads of 26 to 78) by p90 2.5-28 ms, p99 40-80 ms and at most 285 ms (more
  // than 1 ms in 17-60 %), a frame that came late bringing the next with it. A loop outputting a
  // frame every 40 ms at a load of 35 drifted by p99 13 ms, at most 30 ms. Stamped from its frame
  // count, a DSP drifts by a unit of the clock words only. The tolerance is measured in the records
  // (MeasureDrift): at least kDriftLeastUs (a unit either way, and a little more); a drift of more
  // than kDriftMostUs (the most at a load of 35, and a little more) is not counted: such a frame
  // is a step (out of its rhythm, or lost), and so are pauses, jumps and other DSPs' images.
  static constexpr std::int64_t kDriftLeastUs = 1000;
  static constexpr std::int64_t kDriftMostUs = 32000;
  // The images of one frame of a DSP's image channels start this close together, or as close as
  // its frames drift (measured as above: within 0.05 ms at p99, 3.2 ms at most, at any load).
  static constexpr std::int64_t kSameFrameUs = 2000;

  struct Entry {
    std::int32_t position { 0 };
    std::int64_t time { 0 };
  };
  struct Slot {
    std::int32_t server { -1 };
    bool endsEmpty { false };
    std::vector<Entry> entries;
  };
  // Show time (microseconds of the recording's clock) whose images were left out, from the
  // earliest start of one to the latest end, as estimated; toEnd: up to the end of the recording.
  struct Stretch {
    std::int64_t fromUs { 0 };
    std::int64_t toUs { 0 };
    bool toEnd { false };
  };
  struct Result {
    // Every slot with its DSP (also a slot the notes name that holds nothing), its entries and
    // its ends-with-empty mark.
    Slot slots[LQuillonStream::kMaxSlots];
    std::int32_t images { 0 };
    // The time range of the entries placed.
    std::int64_t startTime { 0 };
    std::int64_t endTime { 0 };
    // Where the last record placed ends (the data start when none was).
    std::int32_t dataEnd { 0 };
    // The first position behind the records read where no record reads and the notes name none
    // further on.
    std::int32_t readEnd { 0 };
    // No record was placed as the notes name it (they are missing, or name none that reads).
    bool fromImagesAlone { true };
    // Without notes: image channels began in the same frame as another DSP's, where nothing tells
    // one DSP's channels from DSPs on one clock; each was numbered as a DSP of its own.
    bool dspsInDoubt { false };
    // In order of show time.
    std::vector<Stretch> leftOut;
    // How far the recording went on, about: the end of its last image that reads, on the show's
    // clock.
    std::int64_t recordedEnd { 0 };
    // The time from which images may be placed early (when they arrived is not in the file); -1
    // where none may be.
    std::int64_t earlyFromUs { -1 };

    bool LeftOut() const { return !leftOut.empty(); }
    std::int64_t LeftOutUs() const;
  };

  LQuillonRecordReplay(RecordReader read, std::int32_t dataStart, LDspImage& image);

  // Places the records from the data start on; the notes (an empty State where there are none)
  // name what they name.
  void Run(const LQuillonRecoveryNotes::State& notes);
  const Result& Placed() const { return m_out; }

private:
  // What the notes say of a record: the slot that names it, or that it was replaced (below their
  // data end, outside a gap, not named), or nothing (guessed).
  struct Named {
    int slot { -1 };
    std::int64_t time { 0 };
    bool replaced { false };
  };
  struct Record {
    std::int32_t position { 0 };
    std::int32_t end { 0 };
    bool empty { true };
    LDspImageInfo info;
    Named named;
  };
  struct Noted {
    std::int32_t position { 0 };
    int slot { 0 };
    std::int64_t time { 0 };
  };
  static constexpr int kGapSteps = 5;
  // A slot's images so far, as one image channel of one DSP made them. Its image channel is the
  // placer's key of it, numbered per DSP in the order the lines begin.
  struct Line {
    int srv { -1 };
    int imageChannel { -1 };
    int slot { -1 };
    bool any { false };
    std::uint32_t chMask { 0 };
    std::uint32_t subChMask { 0 };
    // Its last image with words, on its DSP's clock and on the recording's.
    std::int64_t dspStartUs { 0 };
    std::int64_t dspEndUs { 0 };
    std::int64_t endUs { 0 };
    // How long before the end of the image before it that image started (stamped early).
    std::int64_t earlyUs { 0 };
    // What comes between its images: 0 where they fill their frames, the rest of the frame where
    // they are drawn shorter; -1 while that is not known (it has had one image). The middle of
    // what its last kGapSteps steps said, so that a frame drifting says little.
    std::int64_t gapUs { -1 };
    std::int64_t gapSteps[kGapSteps] {};
    int gapStepCount { 0 };
    // When its last record arrived, and its frames' and images' lengths (for a frame of
    // darkness).
    std::int64_t arrivalUs { 0 };
    std::int64_t periodSumUs { 0 };
    std::int64_t periods { 0 };
    std::int64_t lengthSumUs { 0 };
    std::int64_t lengths { 0 };
  };
  struct PlacedEntry {
    std::int32_t position { 0 };
    std::int32_t recordEnd { 0 };
    std::int64_t time { 0 };
    std::int64_t end { 0 };
    bool empty { false };
    bool named { false };
  };

  // The record at index i ahead of the current one (0: the current); null past the last that
  // reads.
  const Record* Ahead(int i);
  void Advance();
  // Reads the next record into the look-ahead, or where it does not read, the next the notes
  // name behind it; false at the end of the data.
  bool ReadNext();
  Named NamedAs(std::int32_t position) const;
  // How far the frames drift about the record at hand: of the images on each channel within
  // kLookAheadRecords records either side, how far each begins from where the one two before it
  // and their frames say (the most, up to kDriftMostUs), at least kDriftLeastUs.
  std::int64_t MeasureDrift();

  void TakeNamed(const Record& record, const Named& named);
  // False at a doubt.
  bool TakeImage(const Record& record);
  void TakeEmpty(const Record& record);
  void LeaveOut(const Record& record);

  // The lines a guess may continue: with notes those whose slot the DSP still keeps, without
  // also those whose DSP forgot its slots (they go on in new ones).
  bool Current(const Line& line) const;
  static bool SameChannels(const Line& line, const LDspImageInfo& info);
  // How long after the end of the line's last image its next may start besides as much as that
  // one started early: the rest of its frame where its images are drawn shorter, while it has
  // had one image the rest of a frame; and the drift.
  std::int64_t RestUs(const Line& line) const;
  // Whether an image continues the line (its window), on the line's channels only, or also
  // where its next would start (to a unit of the clock words) on others.
  bool Follows(const Line& line, const LDspImageInfo& info, bool otherChannels) const;
  // The length of the line's frames (start to start), or where not known its images'.
  static std::int64_t FrameUs(const Line& line);
  // Whether the line's slot shows nothing now: its last entry an image without words.
  bool Dark(const Line& line) const;
  // The lines dark in the slot their DSP keeps.
  int DarkLines() const;
  // Whether an image without words comes within the next two rounds of records of every line.
  bool DarkGoesOn();
  // Whether an image ahead continues the line on its channels from where it stood, nearer to
  // that than to where the clock of the image at hand has got to (a named one: is the line's
  // slot's and does not continue that clock). Looks at kStallImages images of each line on the
  // line's channels, within kLookAheadRecords records.
  bool GoesOnPast(const Line& line, const LDspImageInfo& info);
  // Gives take the images ahead of the one at from on info's channels, up to kStallImages twice
  // within kLookAheadRecords records, until it returns true; whether it did.
  bool AnyAhead(const LDspImageInfo& info, int from, const std::function<bool(const LDspImageInfo&)>& take);
  // Whether, of the images ahead of the one at from on the chain's channels, one continues the
  // chain and another the other image (with lateUs, as Continues takes it).
  bool BothGoOn(const LDspImageInfo& chain, const LDspImageInfo& other, int from, std::int64_t lateUs);
  // Whether images begin two at a time (to a unit of the clock words) on the channels of the
  // image at hand (info, with the one ahead by from) at kPairedFrames frames in a row (frameUs
  // and the drift apart), counting theirs: another image channel or DSP with the same frames. A
  // DSP catching up stamps the frames it outputs together alike, but not frame after frame.
  bool InPairs(const LDspImageInfo& info, int from, std::int64_t frameUs);
  static constexpr int kPairedFrames = 3;
  // Whether a slot the notes name has no record placed yet.
  bool NamedSlotWaits() const;
  // The DSP of a new line's first image without notes: a new one; -1 where none is left.
  int ServerForNewChannels(const LDspImageInfo& info);
  int NewServer() const;
  // The next slot, as the recorder numbered them, for srv; -1 at a doubt.
  int NewSlot(int srv);
  Line* NewLine(int srv);
  // The line of a slot the notes name (a new one of srv at its first record); null where srv
  // has no image channel left.
  Line* LineOfSlot(int slot, int srv);
  // Places the image at hand as the line's next (a guess), as the recorder would; false at a
  // doubt.
  bool PlaceGuess(const Record& record, Line& line);
  // Whether the time of an image whose DSP's clock the placer took afresh from when it arrived
  // (estimated as arrivalUs) is Stop's.
  bool ArrivalKnown(const Line& line, std::int64_t arrivalUs);
  void Trail(Line& line, const Record& record, int slot, const LQuillonPlacer::Times& times);
  void AddEntry(int slot, const Record& record, std::int64_t time, std::int64_t end, bool replace, bool named);
  // Estimates where a record left out would have started and ended on the recording's clock
  // (into startUs and endUs); false where nothing tells.
  bool Estimate(const Record& record, std::int64_t& startUs, std::int64_t& endUs);
  // Whether an image ahead on the line's channels is near its clock (within a jump).
  bool ClockGoesOn(const Line& line);
  void Finish();
  std::uint32_t Reading() const { return std::uint32_t(m_clockNow); }

  RecordReader m_read;
  std::int32_t m_dataStart;
  LDspImage& m_image;
  LQuillonPlacer m_placer;
  const LQuillonRecoveryNotes::State* m_notes { nullptr };
  // Whether the notes name any slot: without, any DSP may begin at any time.
  bool m_withNotes { false };
  std::vector<Noted> m_noted;
  bool m_notedServer[LQuillonPlacer::kMaxServers] {};

  // The look-ahead: records read, from the current one on; where the next is read; m_ended once
  // the data ends.
  std::vector<Record> m_ahead;
  std::size_t m_aheadFirst { 0 };
  std::int32_t m_nextRead { 0 };
  bool m_ended { false };
  // The drift measured last, and how many records on it is measured again.
  std::int64_t m_driftUs { kDriftLeastUs };
  int m_driftDue { 0 };

  Result m_out;
  std::vector<Line> m_lines[LQuillonPlacer::kMaxServers];
  // The images left out that no line's clock is near, each run of them as a line, only to tell
  // how long the recording went on.
  std::vector<Line> m_unplaced;
  // Per slot its line (server, image channel); -1 for none.
  int m_slotServer[LQuillonStream::kMaxSlots] {};
  int m_slotChannel[LQuillonStream::kMaxSlots] {};
  std::vector<PlacedEntry> m_placed[LQuillonStream::kMaxSlots];
  int m_slotsUsed { 0 };
  // Per server: where its latest image with words started on its own clock, and where its next
  // would.
  bool m_serverSeen[LQuillonPlacer::kMaxServers] {};
  std::int64_t m_serverStartUs[LQuillonPlacer::kMaxServers] {};
  std::int64_t m_serverNextUs[LQuillonPlacer::kMaxServers] {};
  // The recording's time when the current record arrived, as far as the records tell.
  std::int64_t m_clockNow { 0 };
  bool m_clockSet { false };
  // The server of the image without words placed as the record before the current one, and as
  // the current one; -1 for none.
  int m_darkBefore { -1 };
  int m_darkNow { -1 };
  // Whether that image without words was guessed, its arrival counted on the recording's clock.
  bool m_darkCountedBefore { false };
  bool m_darkCountedNow { false };
  std::int32_t m_namedPlaced { 0 };
  bool m_stopped { false };
  bool m_stretchOpen { false };
};
