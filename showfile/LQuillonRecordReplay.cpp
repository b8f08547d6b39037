#include "showfile/LQuillonRecordReplay.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace {

// The look-ahead drops the records it has passed once this many have gathered.
constexpr std::size_t kAheadCompact = 1024;
// The drift is measured again every this many records guessed, each step against this many
// about it.
constexpr int kDriftRecords = 64;
constexpr std::size_t kDriftSteps = 5;
// The runs of images left out that estimate how long the recording went on, at most: as many as
// it has slots, twice.
constexpr std::size_t kMaxUnplacedLines = 2 * LQuillonStream::kMaxSlots;

bool SameChannels(const LDspImageInfo& a, const LDspImageInfo& b)
{
  return a.chMask == b.chMask && a.subChMask == b.subChMask;
}

// Whether next continues the image before it of its image channel: on its channels, starting
// where it ended, up to the overlap a DSP shows before, or up to lateUs after (as much as the
// image before started early, the rest of its frame where it was drawn shorter, and the drift).
bool Continues(const LDspImageInfo& before, const LDspImageInfo& next, std::int64_t lateUs)
{
  return SameChannels(before, next) && next.startUs >= before.endUs - LQuillonRecordReplay::kOverlapUs &&
         next.startUs <= before.endUs + lateUs;
}

std::int64_t Distance(std::int64_t a, std::int64_t b) { return a > b ? a - b : b - a; }

} // namespace

std::int64_t LQuillonRecordReplay::Result::LeftOutUs() const
{
  std::int64_t sum = 0;
  for (const Stretch& stretch : leftOut)
    sum += std::max<std::int64_t>(stretch.toUs - stretch.fromUs, 0);
  return sum;
}

LQuillonRecordReplay::LQuillonRecordReplay(RecordReader read, std::int32_t dataStart, LDspImage& image)
  : m_read(std::move(read)), m_dataStart(dataStart), m_image(image)
{
}

void LQuillonRecordReplay::Run(const LQuillonRecoveryNotes::State& notes)
{
  m_notes = &notes;
  m_out = Result();
  m_placer.Reset();
  m_placer.SetKeepDspTimes(notes.keepDspTimes);
  std::fill(std::begin(m_slotServer), std::end(m_slotServer), -1);
  std::fill(std::begin(m_slotChannel), std::end(m_slotChannel), -1);
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
    const int srv = notes.slots[slot].server;
    if (srv < 0 || srv >= LQuillonPlacer::kMaxServers)
      continue;
    m_withNotes = true;
    m_notedServer[srv] = true;
    m_out.slots[slot].server = srv;
    for (const LQuillonRecoveryNotes::Entry& entry : notes.slots[slot].entries)
      m_noted.push_back({ entry.position, slot, entry.time });
  }
  std::stable_sort(m_noted.begin(), m_noted.end(),
                   [](const Noted& a, const Noted& b) { return a.position < b.position; });
  m_nextRead = m_dataStart;
  m_out.dataEnd = m_dataStart;

  for (;;) {
    const Record* current = Ahead(0);
    if (!current)
      break;
    // Copied: looking ahead may move the records read.
    const Record record = *current;
    const Named& named = record.named;
    m_darkNow = -1;
    m_darkCountedNow = false;
    if (named.slot >= 0) {
      TakeNamed(record, named);
    } else if (named.replaced) {
      // A later image of its slot, no later than it, replaced its entry.
    } else if (m_stopped) {
      LeaveOut(record);
    } else if (record.empty) {
      TakeEmpty(record);
    } else if (!TakeImage(record)) {
      m_stopped = true;
      LeaveOut(record);
    }
    m_darkBefore = m_darkNow;
    m_darkCountedBefore = m_darkCountedNow;
    Advance();
  }
  Finish();
}

LQuillonRecordReplay::Named LQuillonRecordReplay::NamedAs(std::int32_t position) const
{
  Named named;
  const auto at = std::lower_bound(m_noted.begin(), m_noted.end(), position,
                                   [](const Noted& n, std::int32_t p) { return n.position < p; });
  if (at != m_noted.end() && at->position == position) {
    named.slot = at->slot;
    named.time = at->time;
    return named;
  }
  named.replaced = position < m_notes->dataEnd &&
                   std::none_of(m_notes->gaps.begin(), m_notes->gaps.end(), [position](const auto& gap) {
                     return position >= gap.from && position < gap.to;
                   });
  return named;
}

const LQuillonRecordReplay::Record* LQuillonRecordReplay::Ahead(int i)
{
  while (m_ahead.size() - m_aheadFirst <= std::size_t(i)) {
    if (m_ended || !ReadNext())
      return nullptr;
  }
  return &m_ahead[m_aheadFirst + std::size_t(i)];
}

void LQuillonRecordReplay::Advance()
{
  if (m_aheadFirst < m_ahead.size())
    ++m_aheadFirst;
  // Those within kLookAheadRecords behind stay, for the drift.
  if (m_aheadFirst >= kAheadCompact) {
    const std::size_t passed = m_aheadFirst - std::size_t(kLookAheadRecords);
    m_ahead.erase(m_ahead.begin(), m_ahead.begin() + std::ptrdiff_t(passed));
    m_aheadFirst -= passed;
  }
}

bool LQuillonRecordReplay::ReadNext()
{
  std::int32_t at = m_nextRead;
  for (;;) {
    const std::int32_t end = m_read(at, m_image);
    if (end > at) {
      Record record;
      record.position = at;
      record.end = end;
      record.empty = m_image.Count() == 0;
      record.named = NamedAs(at);
      if (!record.empty)
        m_image.Analyze(record.info);
      m_nextRead = end;
      // An image the recorder would have refused (no valid time) was never written by it.
      if (record.empty || (record.info.startUs >= 0 && record.info.startUs <= record.info.endUs)) {
        m_ahead.push_back(record);
        return true;
      }
      at = end;
      continue;
    }
    // A record that does not read (zeros a power cut left, or the end of the data): the next
    // the notes name behind it goes on.
    const auto next = std::upper_bound(m_noted.begin(), m_noted.end(), at,
                                       [](std::int32_t position, const Noted& n) { return position < n.position; });
    if (next == m_noted.end()) {
      m_ended = true;
      m_out.readEnd = at;
      return false;
    }
    at = next->position;
  }
}

bool LQuillonRecordReplay::Current(const Line& line) const
{
  if (!line.any)
    return false;
  const int slot = m_placer.SlotOf(line.srv, line.imageChannel);
  return slot == line.slot || (!m_withNotes && slot < 0);
}

bool LQuillonRecordReplay::SameChannels(const Line& line, const LDspImageInfo& info)
{
  return info.chMask == line.chMask && info.subChMask == line.subChMask;
}

std::int64_t LQuillonRecordReplay::RestUs(const Line& line) const
{
  return (line.gapUs > 0 ? line.gapUs : line.gapUs < 0 ? kFrameGapUs : 0) + m_driftUs;
}

bool LQuillonRecordReplay::Follows(const Line& line, const LDspImageInfo& info, bool otherChannels) const
{
  if (SameChannels(line, info))
    return info.startUs >= line.dspEndUs - kOverlapUs && info.startUs <= line.dspEndUs + line.earlyUs + RestUs(line);
  // Its next frame, where its image channel moved: the image starts where the line's next would,
  // to a unit of the clock words (within the drift, another DSP beginning on other channels
  // would pass for it).
  return otherChannels &&
         Distance(info.startUs, line.dspEndUs + std::max<std::int64_t>(line.gapUs, 0)) <= kDriftLeastUs;
}

std::int64_t LQuillonRecordReplay::MeasureDrift()
{
  // The starts of the images with words about the record at hand, by their channels.
  struct Start {
    std::uint64_t channels;
    std::int64_t us;
  };
  std::vector<Start> starts;
  auto take = [&starts](const Record& record) {
    if (!record.empty)
      starts.push_back({ std::uint64_t(record.info.chMask) << 32 | record.info.subChMask, record.info.startUs });
  };
  for (std::size_t i = m_aheadFirst - std::min<std::size_t>(m_aheadFirst, kLookAheadRecords); i < m_aheadFirst; ++i)
    take(m_ahead[i]);
  for (int i = 0; i <= kLookAheadRecords; ++i) {
    const Record* ahead = Ahead(i);
    if (!ahead)
      break;
    take(*ahead);
  }
  std::sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) {
    return a.channels != b.channels ? a.channels < b.channels : a.us < b.us;
  });
  // Against the frames two apart, not one: a DSP's frames may be of two lengths by turns.
  std::int64_t most = 0;
  std::vector<std::int64_t> steps;
  for (std::size_t from = 0, to = 0; from < starts.size(); from = to) {
    while (to < starts.size() && starts[to].channels == starts[from].channels)
      ++to;
    steps.clear();
    for (std::size_t k = from; k + 2 < to; ++k)
      steps.push_back(starts[k + 2].us - starts[k].us);
    // Each against the middle of the steps about it: where a second DSP begins on the channel,
    // or one ends, the steps change for good, and that is no drift. Not those at the ends of the
    // images read, where there are enough: a DSP whose connection stalled has its images there
    // before or after those of another on the channel.
    const std::size_t ends = steps.size() > 4 * kStallImages ? kStallImages : 0;
    for (std::size_t k = ends; k + ends < steps.size(); ++k) {
      std::int64_t near[kDriftSteps];
      const std::size_t first = k - std::min<std::size_t>(k, kDriftSteps / 2);
      const std::size_t count = std::min<std::size_t>(steps.size() - first, kDriftSteps);
      std::copy_n(steps.begin() + std::ptrdiff_t(first), count, near);
      std::nth_element(near, near + count / 2, near + count);
      const std::int64_t drift = Distance(steps[k], near[count / 2]);
      if (drift <= kDriftMostUs)
        most = std::max(most, drift);
    }
  }
  return std::max(most, kDriftLeastUs);
}

bool LQuillonRecordReplay::GoesOnPast(const Line& line, const LDspImageInfo& info)
{
  // The clock of the image at hand as the images ahead continue it, and how early its last one
  // started.
  LDspImageInfo chain = info;
  std::int64_t early = SameChannels(line, info) ? std::max<std::int64_t>(line.dspEndUs - info.startUs, 0) : 0;
  // Where the line's images are drawn shorter than their frame, the next begins after the rest
  // of the frame, on the line's clock as on the chain's. How much of its frame a DSP draws may
  // change from image to image (an effect of frames of two lengths): the chain goes on after any
  // rest of a frame.
  const std::int64_t rest = std::max<std::int64_t>(line.gapUs, 0);
  const std::int64_t restLate = (line.gapUs == 0 ? 0 : kFrameGapUs) + m_driftUs;
  // As many images on the line's channels as its lines there send while a stalled one waits.
  int lines = 1;
  for (const std::vector<Line>& ofServer : m_lines)
    for (const Line& other : ofServer)
      lines += &other != &line && Current(other) && other.chMask == line.chMask && other.subChMask == line.subChMask;
  int seen = 0;
  for (int i = 1; i <= kLookAheadRecords && seen < kStallImages * lines; ++i) {
    const Record* ahead = Ahead(i);
    if (!ahead)
      break;
    const LDspImageInfo& next = ahead->info;
    if (ahead->empty || ahead->named.replaced)
      continue;
    seen += SameChannels(line, next);
    if (ahead->named.slot >= 0) {
      if (ahead->named.slot == line.slot && SameChannels(line, next))
        return !Continues(chain, next, early + restLate);
      continue;
    }
    // Begun with the chain's last: a DSP catching up on a busy machine stamps the frames it
    // outputs together alike (to a unit of the clock words), which says nothing of the line;
    // unless images come so frame after frame (a second image channel, or DSP, with the same
    // frames).
    if (::SameChannels(chain, next) && Distance(next.startUs, chain.startUs) <= kDriftLeastUs) {
      if (InPairs(chain, i, chain.endUs - chain.startUs + rest))
        return true;
      continue;
    }
    // Nearer to where the line stood (by more than the drift); or after its end, where on the
    // chain it would begin before the end of the chain's image (by more than the drift: a DSP's
    // images overlap only where it catches up), and both go on (a DSP catching up by more than
    // the drift goes on with one).
    if (Follows(line, next, false) &&
        (Distance(next.startUs, line.dspEndUs + rest) + m_driftUs < Distance(next.startUs, chain.endUs + rest) ||
         (next.startUs >= line.dspEndUs && next.startUs < chain.endUs - m_driftUs &&
          BothGoOn(chain, next, i, early + restLate))))
      return true;
    if (Continues(chain, next, early + restLate)) {
      early = std::max<std::int64_t>(chain.endUs - next.startUs, 0);
      chain = next;
    }
  }
  return false;
}

bool LQuillonRecordReplay::AnyAhead(const LDspImageInfo& info, int from,
                                    const std::function<bool(const LDspImageInfo&)>& take)
{
  int images = 0;
  for (int i = from + 1; i <= kLookAheadRecords && images < kStallImages * 2; ++i) {
    const Record* ahead = Ahead(i);
    if (!ahead)
      break;
    if (ahead->empty || !::SameChannels(info, ahead->info))
      continue;
    ++images;
    if (take(ahead->info))
      return true;
  }
  return false;
}

bool LQuillonRecordReplay::BothGoOn(const LDspImageInfo& chain, const LDspImageInfo& other, int from,
                                    std::int64_t lateUs)
{
  // An image that continues each, not the same one.
  bool chainGoesOn = false;
  bool otherGoesOn = false;
  return AnyAhead(chain, from, [&](const LDspImageInfo& next) {
    if (!chainGoesOn && Continues(chain, next, lateUs))
      chainGoesOn = true;
    else if (!otherGoesOn && Continues(other, next, lateUs))
      otherGoesOn = true;
    return chainGoesOn && otherGoesOn;
  });
}

bool LQuillonRecordReplay::InPairs(const LDspImageInfo& info, int from, std::int64_t frameUs)
{
  // The images ahead on the channels by the times they begin at (to a unit of the clock words):
  // how many begin at the latest time met, and how many times in a row before it had two or
  // more, each a frame after the one before (a DSP catching up outputs the frames it was late
  // with together, and those it was not late with a frame apart).
  std::int64_t timeUs = info.startUs;
  int atTime = 2;
  int pairedTimes = 0;
  return AnyAhead(info, from, [&](const LDspImageInfo& next) {
    if (Distance(next.startUs, timeUs) <= kDriftLeastUs) {
      ++atTime;
      return false;
    }
    pairedTimes = atTime >= 2 && next.startUs <= timeUs + frameUs + m_driftUs ? pairedTimes + 1 : 0;
    timeUs = next.startUs;
    atTime = 1;
    return pairedTimes >= kPairedFrames;
  });
}

bool LQuillonRecordReplay::NamedSlotWaits() const
{
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot)
    if (m_notes->slots[slot].server >= 0 && m_placed[slot].empty())
      return true;
  return false;
}

int LQuillonRecordReplay::ServerForNewChannels(const LDspImageInfo& info)
{
  // Begun in a DSP's frame (its latest image's or the next), the channels may be that DSP's or
  // another's on its clock: numbered as a DSP of their own, each keeps its clock and its slots
  // where the other jumps.
  const std::int64_t sameFrameUs = std::max(kSameFrameUs, m_driftUs);
  for (int srv = 0; srv < LQuillonPlacer::kMaxServers; ++srv)
    m_out.dspsInDoubt = m_out.dspsInDoubt ||
                        (m_serverSeen[srv] && (Distance(info.startUs, m_serverStartUs[srv]) <= sameFrameUs ||
                                               Distance(info.startUs, m_serverNextUs[srv]) <= sameFrameUs));
  return NewServer();
}

int LQuillonRecordReplay::NewServer() const
{
  for (int srv = 0; srv < LQuillonPlacer::kMaxServers; ++srv)
    if (m_lines[srv].empty() && !m_notedServer[srv])
      return srv;
  return -1;
}

int LQuillonRecordReplay::NewSlot(int srv)
{
  const int slot = m_slotsUsed;
  if (slot >= LQuillonStream::kMaxSlots)
    return -1;
  // With notes, the recorder named the slot the moment it began.
  if (m_withNotes && m_notes->slots[slot].server != srv)
    return -1;
  ++m_slotsUsed;
  m_out.slots[slot].server = srv;
  return slot;
}

LQuillonRecordReplay::Line* LQuillonRecordReplay::NewLine(int srv)
{
  std::vector<Line>& lines = m_lines[srv];
  if (lines.size() >= std::size_t(LQuillonPlacer::kMaxImageChannels))
    return nullptr;
  Line line;
  line.srv = srv;
  line.imageChannel = int(lines.size());
  lines.push_back(line);
  return &lines.back();
}

LQuillonRecordReplay::Line* LQuillonRecordReplay::LineOfSlot(int slot, int srv)
{
  if (m_slotServer[slot] == srv && m_slotChannel[slot] >= 0)
    return &m_lines[srv][std::size_t(m_slotChannel[slot])];
  Line* line = NewLine(srv);
  if (line) {
    m_slotServer[slot] = srv;
    m_slotChannel[slot] = line->imageChannel;
  }
  return line;
}

void LQuillonRecordReplay::Trail(Line& line, const Record& record, int slot, const LQuillonPlacer::Times& times)
{
  const bool next = line.any && SameChannels(line, record.info);
  if (next) {
    // How its images follow one another: where one begins right after the one before ended (as
    // late as that one began early), they fill their frames; where a little later, they are drawn
    // shorter than their frames, the rest of each dark. Further (a pause, a jump) says nothing.
    const std::int64_t gap = record.info.startUs - line.dspEndUs;
    const std::int64_t period = record.info.startUs - line.dspStartUs;
    if (gap >= -kOverlapUs && gap <= kFrameGapUs) {
      const std::int64_t step = gap <= line.earlyUs + kDriftLeastUs ? 0 : gap;
      line.gapSteps[line.gapStepCount++ % kGapSteps] = step;
      std::int64_t steps[kGapSteps];
      const int count = std::min(line.gapStepCount, kGapSteps);
      std::copy(line.gapSteps, line.gapSteps + count, steps);
      std::nth_element(steps, steps + count / 2, steps + count);
      line.gapUs = steps[count / 2];
    }
    if (period > 0 && gap >= -kOverlapUs && gap <= kFrameGapUs) {
      line.periodSumUs += period;
      ++line.periods;
    }
  }
  line.earlyUs = next ? std::max<std::int64_t>(line.dspEndUs - record.info.startUs, 0) : 0;
  line.slot = slot;
  line.any = true;
  line.chMask = record.info.chMask;
  line.subChMask = record.info.subChMask;
  line.dspStartUs = record.info.startUs;
  line.dspEndUs = record.info.endUs;
  line.endUs = times.end;
  line.arrivalUs = m_clockNow;
  line.lengthSumUs += record.info.endUs - record.info.startUs;
  ++line.lengths;
  m_serverSeen[line.srv] = true;
  m_serverStartUs[line.srv] = record.info.startUs;
  m_serverNextUs[line.srv] = record.info.endUs + std::max<std::int64_t>(line.gapUs, 0);
}

std::int64_t LQuillonRecordReplay::FrameUs(const Line& line)
{
  if (line.periods > 0)
    return line.periodSumUs / line.periods;
  return line.lengths > 0 ? line.lengthSumUs / line.lengths : 0;
}

void LQuillonRecordReplay::AddEntry(int slot, const Record& record, std::int64_t time, std::int64_t end, bool replace,
                                    bool named)
{
  std::vector<PlacedEntry>& placed = m_placed[slot];
  const PlacedEntry entry { record.position, record.end, time, end, record.empty, named };
  if (replace && !placed.empty())
    placed.back() = entry;
  else
    placed.push_back(entry);
}

void LQuillonRecordReplay::TakeNamed(const Record& record, const Named& named)
{
  const int slot = named.slot;
  const int srv = m_notes->slots[slot].server;
  Line* line = LineOfSlot(slot, srv);
  m_slotsUsed = std::max(m_slotsUsed, slot + 1);
  ++m_namedPlaced;
  if (record.empty) {
    m_placer.TimedEmpty(srv, named.time, Reading());
    if (line)
      line->arrivalUs = m_clockNow;
    AddEntry(slot, record, named.time, named.time, false, true);
    m_darkNow = srv;
    return;
  }
  // An image has just been output when it arrives: its end tells the recording's clock.
  const std::int64_t end = named.time + (record.info.endUs - record.info.startUs);
  m_clockNow = m_clockSet ? std::max(m_clockNow, end) : end;
  m_clockSet = true;
  const LQuillonPlacer::Times times = m_placer.TimedImage(srv, record.info, named.time, Reading());
  if (line) {
    m_placer.SlotForImage(srv, line->imageChannel, named.time);
    m_placer.Assign(srv, line->imageChannel, slot);
    Trail(*line, record, slot, times);
  }
  // A guess no later than this image was the slot's last when it came: the recorder replaced it.
  const std::vector<PlacedEntry>& placed = m_placed[slot];
  const bool replace = !placed.empty() && !placed.back().named && placed.back().time >= named.time;
  AddEntry(slot, record, named.time, times.end, replace, true);
  if (m_stretchOpen) {
    m_out.leftOut.back().toUs = named.time;
    m_stretchOpen = false;
  }
}

bool LQuillonRecordReplay::TakeImage(const Record& record)
{
  const LDspImageInfo& info = record.info;
  if (--m_driftDue <= 0) {
    m_driftUs = MeasureDrift();
    m_driftDue = kDriftRecords;
  }
  // The lines it continues: on its channels; where none does, one whose image channel moved to
  // them.
  Line* continued = nullptr;
  int count = 0;
  for (const bool moved : { false, true }) {
    for (std::vector<Line>& lines : m_lines) {
      for (Line& line : lines) {
        if (!Current(line))
          continue;
        if (moved ? !SameChannels(line, info) && Follows(line, info, true) && !GoesOnPast(line, info)
                  : Follows(line, info, false)) {
          ++count;
          continued = &line;
        }
      }
    }
    if (count > 0)
      break;
  }
  if (count > 1)
    return false;
  if (continued) {
    // Begun before the end of a line's image, where nothing yet tells whether the line's images
    // fill their frames: the line's catching up, or another DSP's image on its channels.
    if (continued->gapUs < 0 && SameChannels(*continued, info) && info.startUs < continued->dspEndUs - m_driftUs)
      return false;
    return !NamedSlotWaits() && !GoesOnPast(*continued, info) && PlaceGuess(record, *continued);
  }

  // A step of a line on its channels that goes on no more, its DSP's other lines neither.
  Line* stepped = nullptr;
  count = 0;
  for (std::vector<Line>& lines : m_lines) {
    for (Line& line : lines) {
      if (!Current(line) || !SameChannels(line, info) || GoesOnPast(line, info))
        continue;
      const bool othersGoOn = std::any_of(lines.begin(), lines.end(), [&](const Line& other) {
        return &other != &line && Current(other) && GoesOnPast(other, info);
      });
      if (othersGoOn)
        continue;
      // A line dark on its channels while images without words go on coming: its DSP still
      // says every frame that it shows nothing there, and the image is another's. Where another
      // line is dark too, they may be that one's.
      if (Dark(line) && DarkGoesOn()) {
        if (DarkLines() > 1)
          return false;
        continue;
      }
      ++count;
      stepped = &line;
    }
  }
  if (count > 1)
    return false;
  if (stepped)
    return !NamedSlotWaits() && PlaceGuess(record, *stepped);

  // The first image of a new line.
  int srv = -1;
  if (m_withNotes)
    srv = m_slotsUsed < LQuillonStream::kMaxSlots ? m_notes->slots[m_slotsUsed].server : -1;
  else
    srv = ServerForNewChannels(info);
  if (srv < 0 || srv >= LQuillonPlacer::kMaxServers)
    return false;
  Line* line = NewLine(srv);
  return line && PlaceGuess(record, *line);
}

bool LQuillonRecordReplay::PlaceGuess(const Record& record, Line& line)
{
  const LDspImageInfo& info = record.info;
  const int srv = line.srv;
  // The first image of the recording arrives at its end, which sets the recording's clock.
  if (!m_clockSet)
    m_clockNow = info.endUs;
  m_clockSet = true;
  const std::int64_t arrival = m_clockNow;
  LQuillonPlacer::Times times = m_placer.TimeImage(srv, info, Reading());
  const bool byArrival = times.byArrival;
  // An image on a clock the placer kept arrives at its end.
  if (times.end > m_clockNow) {
    m_clockNow = times.end;
    times = m_placer.TimedImage(srv, info, times.start, Reading());
  }
  int slot = m_placer.SlotForImage(srv, line.imageChannel, times.start);
  if (slot < 0) {
    slot = NewSlot(srv);
    if (slot < 0)
      return false;
    m_placer.Assign(srv, line.imageChannel, slot);
    m_slotServer[slot] = srv;
    m_slotChannel[slot] = line.imageChannel;
  }
  const std::vector<PlacedEntry>& placed = m_placed[slot];
  const bool replace =
    LQuillonPlacer::ChangeAfter(!placed.empty(), placed.empty() ? 0 : placed.back().time, times.start, false) ==
    LQuillonPlacer::Change::Replace;
  // What the notes name stays.
  if (replace && placed.back().named)
    return false;
  if (byArrival && !ArrivalKnown(line, arrival) && m_out.earlyFromUs < 0)
    m_out.earlyFromUs = times.start;
  Trail(line, record, slot, times);
  AddEntry(slot, record, times.start, times.end, replace, false);
  return true;
}

bool LQuillonRecordReplay::ArrivalKnown(const Line& line, std::int64_t arrivalUs)
{
  // Its DSP was dark on a channel, an image without words every frame up to this one; or
  // another DSP dark, whose images without words the guess counted a frame each up to this one.
  if (m_darkBefore == line.srv || m_darkCountedBefore)
    return true;
  for (int i = 1; i <= kLookAheadRecords; ++i) {
    const Record* ahead = Ahead(i);
    if (!ahead)
      break;
    if (ahead->empty)
      continue;
    const Named& named = ahead->named;
    if (named.slot >= 0) {
      if (m_notes->slots[named.slot].server == line.srv)
        continue;
      return named.time + (ahead->info.endUs - ahead->info.startUs) - arrivalUs <= kArrivalKnownUs;
    }
    if (named.replaced)
      continue;
    for (int srv = 0; srv < LQuillonPlacer::kMaxServers; ++srv) {
      if (srv == line.srv)
        continue;
      for (const Line& other : m_lines[srv]) {
        if (Current(other) && Follows(other, ahead->info, false))
          return ahead->info.endUs + (other.endUs - other.dspEndUs) - arrivalUs <= kArrivalKnownUs;
      }
    }
  }
  return false;
}

void LQuillonRecordReplay::TakeEmpty(const Record& record)
{
  // The lines an image without words could end: those whose slot their DSP keeps now (the
  // recorder drops one for an image channel without a slot).
  std::vector<Line*> candidates;
  for (std::vector<Line>& lines : m_lines)
    for (Line& line : lines)
      if (line.any && m_placer.SlotOf(line.srv, line.imageChannel) == line.slot && !m_placed[line.slot].empty())
        candidates.push_back(&line);
  if (candidates.size() > 1) {
    // Not a line whose DSP goes on sending on its channels right after its last image.
    auto sendsOn = [this](const Line* line) {
      for (int i = 1; i <= kLookAheadRecords; ++i) {
        const Record* ahead = Ahead(i);
        if (!ahead)
          break;
        const Named& named = ahead->named;
        if (ahead->empty || named.replaced || (named.slot >= 0 && named.slot != line->slot) ||
            !SameChannels(*line, ahead->info))
          continue;
        const std::int64_t start = ahead->info.startUs;
        if (start >= line->dspEndUs - kOverlapUs && start <= line->dspEndUs + kDarkGapUs)
          return true;
      }
      return false;
    };
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), sendsOn), candidates.end());
    const auto dark = [this](const Line* line) { return Dark(*line); };
    if (candidates.size() > 1 && !std::all_of(candidates.begin(), candidates.end(), dark)) {
      // One that is dark already shows nothing more by another.
      candidates.erase(std::remove_if(candidates.begin(), candidates.end(), dark), candidates.end());
      // The DSP whose image ended first stopped first.
      std::sort(candidates.begin(), candidates.end(),
                [](const Line* a, const Line* b) { return a->endUs < b->endUs; });
    } else if (candidates.size() > 1) {
      // All dark: each sends one a frame, so the one whose last came the longest ago sends next,
      // and a DSP dark on several channels counts a frame a round of them, not one each.
      std::stable_sort(candidates.begin(), candidates.end(),
                       [](const Line* a, const Line* b) { return a->arrivalUs < b->arrivalUs; });
    }
  }
  // Passed over where no slot could have sent it: an image without words shows nothing new.
  if (candidates.empty())
    return;
  Line& line = *candidates[0];
  const int slot = line.slot;
  // A dark DSP sends one a frame: this one arrived a frame after its last record, at the least.
  m_clockNow = std::max(m_clockNow, line.arrivalUs + FrameUs(line));
  line.arrivalUs = m_clockNow;
  std::int64_t time = m_placer.TimeEmpty(line.srv, Reading());
  // The recorder wrote it, so its time was after the slot's last entry.
  const std::int64_t last = m_placed[slot].back().time;
  if (time <= last) {
    time = last + LQuillonPlacer::kAfterLastUs;
    m_placer.TimedEmpty(line.srv, time, Reading());
  }
  AddEntry(slot, record, time, time, false, false);
  m_darkNow = line.srv;
  m_darkCountedNow = true;
}

bool LQuillonRecordReplay::Dark(const Line& line) const
{
  return line.any && line.slot >= 0 && !m_placed[line.slot].empty() && m_placed[line.slot].back().empty;
}

int LQuillonRecordReplay::DarkLines() const
{
  int dark = 0;
  for (const std::vector<Line>& lines : m_lines)
    for (const Line& line : lines)
      dark += m_placer.SlotOf(line.srv, line.imageChannel) == line.slot && Dark(line);
  return dark;
}

bool LQuillonRecordReplay::DarkGoesOn()
{
  // Every line that sends sends once a frame: within two rounds of them, a dark DSP says so again.
  int lines = 0;
  for (const std::vector<Line>& ofServer : m_lines)
    for (const Line& line : ofServer)
      lines += Current(line);
  for (int i = 1; i <= std::min(2 * lines + 2, kLookAheadRecords); ++i) {
    const Record* ahead = Ahead(i);
    if (!ahead)
      break;
    if (ahead->empty && ahead->named.slot < 0 && !ahead->named.replaced)
      return true;
  }
  return false;
}

void LQuillonRecordReplay::LeaveOut(const Record& record)
{
  if (record.empty)
    return;
  // The show time of the image, where the clocks tell it; else when it arrived.
  std::int64_t startUs = m_clockNow;
  std::int64_t endUs = m_clockNow;
  Estimate(record, startUs, endUs);
  if (!m_stretchOpen) {
    m_out.leftOut.push_back({ startUs, endUs });
  } else {
    m_out.leftOut.back().fromUs = std::min(m_out.leftOut.back().fromUs, startUs);
    m_out.leftOut.back().toUs = std::max(m_out.leftOut.back().toUs, endUs);
  }
  m_stretchOpen = true;
}

bool LQuillonRecordReplay::Estimate(const Record& record, std::int64_t& startUs, std::int64_t& endUs)
{
  // Moved as the line of its channels nearest to it on its DSP's clock moved its last image; the
  // line follows it, so that the images after it are measured from it. Images far from every
  // such line (another DSP, a jump back) start a line of their own where the recording stood;
  // not those far ahead of a line whose clock goes on no more: its DSP paused, its clock going
  // on, and Stop keeps its offset.
  Line* nearest = nullptr;
  auto nearer = [&record, &nearest](Line& line) {
    if (line.any && SameChannels(line, record.info) &&
        (!nearest ||
         std::abs(record.info.startUs - line.dspEndUs) < std::abs(record.info.startUs - nearest->dspEndUs)))
      nearest = &line;
  };
  for (std::vector<Line>& lines : m_lines)
    std::for_each(lines.begin(), lines.end(), nearer);
  std::for_each(m_unplaced.begin(), m_unplaced.end(), nearer);
  const bool far = !nearest || (Distance(record.info.startUs, nearest->dspEndUs) > LQuillonPlacer::kJumpBackUs &&
                                 (record.info.startUs < nearest->dspEndUs || ClockGoesOn(*nearest)));
  if (far && m_unplaced.size() < kMaxUnplacedLines) {
    Line line;
    line.any = true;
    line.chMask = record.info.chMask;
    line.subChMask = record.info.subChMask;
    line.dspEndUs = record.info.startUs;
    line.endUs = std::max(m_clockNow, m_out.recordedEnd);
    m_unplaced.push_back(line);
    nearest = &m_unplaced.back();
  }
  if (!nearest)
    return false;
  const std::int64_t offset = nearest->endUs - nearest->dspEndUs;
  nearest->dspStartUs = record.info.startUs;
  nearest->dspEndUs = record.info.endUs;
  nearest->endUs = record.info.endUs + offset;
  m_out.recordedEnd = std::max(m_out.recordedEnd, nearest->endUs);
  startUs = record.info.startUs + offset;
  endUs = nearest->endUs;
  return true;
}

bool LQuillonRecordReplay::ClockGoesOn(const Line& line)
{
  for (int i = 1; i <= kLookAheadRecords; ++i) {
    const Record* ahead = Ahead(i);
    if (!ahead)
      break;
    if (!ahead->empty && SameChannels(line, ahead->info) &&
        Distance(ahead->info.startUs, line.dspEndUs) <= LQuillonPlacer::kJumpBackUs)
      return true;
  }
  return false;
}

void LQuillonRecordReplay::Finish()
{
  bool any = false;
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
    const std::vector<PlacedEntry>& placed = m_placed[slot];
    Slot& out = m_out.slots[slot];
    for (const PlacedEntry& entry : placed) {
      out.entries.push_back({ entry.position, entry.time });
      m_out.dataEnd = std::max(m_out.dataEnd, entry.recordEnd);
      m_out.startTime = any ? std::min(m_out.startTime, entry.time) : entry.time;
      m_out.endTime = any ? std::max(m_out.endTime, entry.end) : entry.end;
      any = true;
    }
    out.endsEmpty = !placed.empty() && placed.back().empty;
    m_out.images += std::int32_t(placed.size());
  }
  m_out.fromImagesAlone = m_namedPlaced == 0;
  m_out.recordedEnd = std::max(m_out.recordedEnd, m_out.endTime);
  if (m_stretchOpen) {
    m_out.leftOut.back().toUs = std::max(m_out.recordedEnd, m_out.leftOut.back().fromUs);
    m_out.leftOut.back().toEnd = true;
  }
}
