#include "showfile/LQuillonRecordReplay.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// The look-ahead drops the records it has passed once this many have gathered.
constexpr std::size_t kAheadCompact = 1024;

bool SameChannels(const LDspImageInfo& info, std::uint32_t chMask, std::uint32_t subChMask)
{
  return info.chMask == chMask && info.subChMask == subChMask;
}

} // namespace

LQuillonRecordReplay::LQuillonRecordReplay(RecordReader read, std::int32_t dataStart, LDspImage& image)
  : m_read(std::move(read)), m_dataStart(dataStart), m_image(image)
{
}

void LQuillonRecordReplay::Run(const LQuillonRecoveryNotes::State& notes)
{
  m_notes = &notes;
  m_out = LQuillonRecoveryNotes::State();
  for (int srv = 0; srv < LQuillonPlacer::kMaxServers; ++srv) {
    m_out.params[srv] = notes.params[srv];
    m_out.hasParams[srv] = notes.hasParams[srv];
  }
  m_out.keepDspTimes = notes.keepDspTimes;
  m_placer.Reset();
  m_placer.SetKeepDspTimes(notes.keepDspTimes);
  for (int slot = 0; slot < kSlots; ++slot) {
    const int srv = notes.slots[slot].server;
    if (srv < 0 || srv >= LQuillonPlacer::kMaxServers)
      continue;
    m_notedServer[srv] = true;
    for (const LQuillonRecoveryNotes::Entry& entry : notes.slots[slot].entries)
      m_noted.push_back({ entry.position, slot, entry.time });
  }
  std::sort(m_noted.begin(), m_noted.end(), [](const Noted& a, const Noted& b) { return a.position < b.position; });
  m_nextRead = m_dataStart;
  m_dataEnd = m_dataStart;

  for (;;) {
    const Record* current = Ahead(0);
    if (!current)
      break;
    // Copied: looking ahead may move the records read.
    const Record record = *current;
    while (m_nextNoted < m_noted.size() && m_noted[m_nextNoted].position < record.position)
      ++m_nextNoted; // named, but its record does not read
    if (m_nextNoted < m_noted.size() && m_noted[m_nextNoted].position == record.position) {
      TakeNoted(record, m_noted[m_nextNoted]);
      ++m_nextNoted;
    } else if (record.position < notes.dataEnd) {
      // A record the notes do not name although they reach past it: a later image of the same
      // time replaced its entry.
    } else if (record.empty) {
      TakeEmpty(record);
    } else if (!TakeImage(record)) {
      break;
    }
    Advance();
  }
  Finish();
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
  if (m_aheadFirst >= kAheadCompact) {
    m_ahead.erase(m_ahead.begin(), m_ahead.begin() + std::ptrdiff_t(m_aheadFirst));
    m_aheadFirst = 0;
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
      m_readEnd = at;
      return false;
    }
    at = next->position;
  }
}

int LQuillonRecordReplay::ChannelOf(int srv, const LDspImageInfo& info)
{
  std::vector<Key>& keys = m_channels[srv];
  for (std::size_t k = 0; k < keys.size(); ++k)
    if (SameChannels(info, keys[k].chMask, keys[k].subChMask))
      return int(k);
  if (keys.size() >= std::size_t(LQuillonPlacer::kMaxImageChannels))
    return -1;
  keys.push_back({ info.chMask, info.subChMask });
  return int(keys.size()) - 1;
}

void LQuillonRecordReplay::AddEntry(int slot, const Record& record, std::int64_t time, std::int64_t end, bool replace)
{
  std::vector<PlacedEntry>& placed = m_placed[slot];
  const PlacedEntry entry { record.position, record.end, time, end, record.empty };
  if (replace && !placed.empty())
    placed.back() = entry;
  else
    placed.push_back(entry);
  m_slots[slot].used = true;
  m_slots[slot].endsEmpty = record.empty;
}

void LQuillonRecordReplay::Trail(int slot, const Record& record, std::int64_t time, std::int64_t end)
{
  SlotTrail& trail = m_slots[slot];
  const LDspImageInfo& info = record.info;
  // The images of two DSPs on the same channels whose clocks run less than a frame apart take
  // turns in one slot: its steps are short and long by turns, each short one and the long one
  // after it making the same frame. One DSP's images, however unevenly they come, do not keep
  // that up.
  int turn = 0;
  int turns = 0;
  if (!m_placed[slot].empty()) {
    const std::int64_t step = info.startUs - trail.dspStartUs;
    const std::int64_t previous = trail.stepUs;
    // The slot's second image makes its first step: nothing to weigh it against yet.
    turn = !trail.stepped                                  ? 0
           : step * kStepParts > previous * (kStepParts + 1) ? 1
           : step * kStepParts < previous * (kStepParts - 1) ? -1
                                                             : 0;
    trail.stepped = true;
    const std::int64_t pair = step + previous;
    const bool regular = trail.turns == 0 || (trail.pairUs > 0 && std::abs(pair - trail.pairUs) * 10 <= trail.pairUs);
    turns = turn != 0 && turn == -trail.turn && regular ? trail.turns + 1 : 0;
    // A step that is not as long as the one before: the image at hand, or the one before it,
    // may be another DSP's.
    if (turn != 0 && turns == 0)
      trail.turnsFrom = trail.lastPosition;
    trail.stepUs = step;
    trail.pairUs = pair;
  }
  trail.turn = turn;
  trail.turns = turns;
  trail.chMask = info.chMask;
  trail.subChMask = info.subChMask;
  trail.dspStartUs = info.startUs;
  trail.dspEndUs = info.endUs;
  trail.lastTime = time;
  trail.lastEnd = end;
  trail.lastPosition = record.position;
}

void LQuillonRecordReplay::TakeNoted(const Record& record, const Noted& noted)
{
  const int slot = noted.slot;
  const int srv = m_notes->slots[slot].server;
  m_slotsUsed = std::max(m_slotsUsed, slot + 1);
  m_out.slots[slot].server = srv;
  if (record.empty) {
    m_placer.TimedEmpty(srv, noted.time, NowUs());
    AddEntry(slot, record, noted.time, noted.time, false);
  } else {
    const int channel = ChannelOf(srv, record.info);
    const LQuillonPlacer::Times times =
      m_placer.TimedImage(srv, record.info, noted.time, NowFor(noted.time + record.info.endUs - record.info.startUs));
    m_placer.SlotForImage(srv, channel, noted.time);
    m_placer.Assign(srv, channel, slot);
    Trail(slot, record, noted.time, times.end);
    AddEntry(slot, record, noted.time, times.end, false);
    m_serverSeen[srv] = true;
    m_serverDspEndUs[srv] = record.info.endUs;
    m_serverSlot[srv] = slot;
    m_clockNow = std::max(m_clockNow, times.end);
  }
  ++m_notedPlaced;
}

int LQuillonRecordReplay::NewServer() const
{
  for (int srv = 0; srv < LQuillonPlacer::kMaxServers; ++srv)
    if (!m_serverSeen[srv] && !m_notedServer[srv])
      return srv;
  return -1;
}

int LQuillonRecordReplay::NewSlot(int srv)
{
  const int slot = m_slotsUsed;
  if (slot >= kSlots)
    return -1;
  // The recorder gave this slot to the DSP the notes name.
  const int named = m_notes->slots[slot].server;
  if (named >= 0 && named != srv)
    return -1;
  ++m_slotsUsed;
  m_out.slots[slot].server = srv;
  return slot;
}

int LQuillonRecordReplay::ServerForNewChannels(const LDspImageInfo& info)
{
  // The slot these channels make next is one the notes name: its DSP is known.
  if (m_slotsUsed < kSlots && m_notes->slots[m_slotsUsed].server >= 0)
    return m_notes->slots[m_slotsUsed].server;
  // Channels whose images come with a DSP's own are that DSP's: one clock stamps them.
  int best = -1;
  int noted = 0;
  std::int64_t bestDistance = 0;
  std::int64_t secondDistance = -1;
  for (int srv = 0; srv < LQuillonPlacer::kMaxServers; ++srv) {
    if (!m_serverSeen[srv])
      continue;
    const std::int64_t distance = std::abs(info.startUs - m_serverDspEndUs[srv]);
    if (distance > kSameClockUs)
      continue;
    noted += m_notedServer[srv] ? 1 : 0;
    if (best < 0 || distance < bestDistance) {
      secondDistance = best < 0 ? -1 : bestDistance;
      best = srv;
      bestDistance = distance;
    } else if (secondDistance < 0 || distance < secondDistance) {
      secondDistance = distance;
    }
  }
  if (best < 0)
    return NewServer();
  // Two DSPs the notes know share the clock: the channels' parameters would be either's.
  if (noted > 1 && secondDistance >= 0 && secondDistance - bestDistance < kDoubtMarginUs)
    return -1;
  return best;
}

bool LQuillonRecordReplay::OldClockGoesOn(int slot, const LDspImageInfo& info)
{
  const SlotTrail& trail = m_slots[slot];
  // The next images of these channels, a step apart each: on a DSP that jumped they go on from
  // the image at hand; where a second DSP sent it, the slot's own DSP sends one of them, going on
  // from its last image.
  const std::int64_t step = std::max<std::int64_t>(trail.stepUs, 0);
  int seen = 0;
  for (int i = 1; i <= kLookAheadRecords && seen < kOldClockImages; ++i) {
    const Record* ahead = Ahead(i);
    if (!ahead)
      break;
    if (ahead->empty || !SameChannels(ahead->info, trail.chMask, trail.subChMask))
      continue;
    ++seen;
    const std::int64_t start = ahead->info.startUs;
    if (std::abs(start - (trail.dspStartUs + seen * step)) < std::abs(start - (info.startUs + seen * step)))
      return true;
  }
  return false;
}

bool LQuillonRecordReplay::OtherChannelsGoOn(int srv, int slot, const LDspImageInfo& info)
{
  int seen = 0;
  for (int i = 1; i <= kLookAheadRecords && seen < kOldClockImages; ++i) {
    const Record* ahead = Ahead(i);
    if (!ahead)
      break;
    if (ahead->empty)
      continue;
    bool other = false;
    for (std::size_t k = 0; k < m_channels[srv].size() && !other; ++k) {
      const int at = m_placer.SlotOf(srv, int(k));
      const Key& key = m_channels[srv][k];
      other = at >= 0 && at != slot && SameChannels(ahead->info, key.chMask, key.subChMask);
    }
    if (!other)
      continue;
    ++seen;
    const std::int64_t start = ahead->info.startUs;
    if (std::abs(start - m_serverDspEndUs[srv]) < std::abs(start - info.startUs))
      return true;
  }
  return false;
}

bool LQuillonRecordReplay::Split(int srv, int slot, const LDspImageInfo& info, int& into)
{
  into = NewServer();
  if (into < 0)
    return false;
  const SlotTrail& trail = m_slots[slot];
  m_placer.Resume(into, trail.dspStartUs, trail.lastTime, trail.lastEnd, NowUs());
  for (std::size_t k = 0; k < m_channels[srv].size(); ++k)
    if (m_placer.SlotOf(srv, int(k)) == slot)
      m_placer.Assign(srv, int(k), -1);
  const int channel = ChannelOf(into, info);
  if (channel < 0)
    return false;
  m_placer.Assign(into, channel, slot);
  m_out.slots[slot].server = into;
  m_serverSeen[into] = true;
  m_serverDspEndUs[into] = trail.dspEndUs;
  m_serverSlot[into] = slot;
  return true;
}

bool LQuillonRecordReplay::SendsOn(int slot)
{
  const SlotTrail& trail = m_slots[slot];
  for (int i = 1; i <= kLookAheadRecords; ++i) {
    const Record* ahead = Ahead(i);
    if (!ahead)
      break;
    if (ahead->empty || !SameChannels(ahead->info, trail.chMask, trail.subChMask))
      continue;
    const std::int64_t start = ahead->info.startUs;
    if (start >= trail.dspStartUs - kSameClockUs && start <= trail.dspEndUs + kDarkGapUs)
      return true;
  }
  return false;
}

bool LQuillonRecordReplay::DspJoinedUnseen()
{
  const int named = m_slotsUsed < kSlots ? m_notes->slots[m_slotsUsed].server : -1;
  if (named < 0 || m_serverSeen[named])
    return false;
  // The records ahead, each taken as going on with the slot of its channels nearest to it: one
  // on other channels, or on no slot's clock, is the named DSP's, which then is not on these
  // channels with this clock.
  struct Line {
    SlotTrail trail;
    std::int64_t endUs;
  };
  std::vector<Line> lines;
  for (int slot = 0; slot < m_slotsUsed; ++slot)
    if (m_slots[slot].used)
      lines.push_back({ m_slots[slot], m_slots[slot].dspEndUs });
  for (int i = 1; i <= kLookAheadRecords; ++i) {
    const Record* ahead = Ahead(i);
    if (!ahead)
      break;
    if (ahead->empty)
      continue;
    Line* nearest = nullptr;
    for (Line& line : lines)
      if (SameChannels(ahead->info, line.trail.chMask, line.trail.subChMask) &&
          (!nearest || std::abs(ahead->info.startUs - line.endUs) < std::abs(ahead->info.startUs - nearest->endUs)))
        nearest = &line;
    if (!nearest || std::abs(ahead->info.startUs - nearest->endUs) > kStepFitUs)
      return false;
    nearest->endUs = ahead->info.endUs;
  }
  return true;
}

bool LQuillonRecordReplay::TakeImage(const Record& record)
{
  const LDspImageInfo& info = record.info;
  // The slots of these channels now, each with how far the image starts from where the slot's
  // last image ended, on that slot's DSP's clock.
  std::vector<std::pair<std::int64_t, int>> candidates;
  for (int srv = 0; srv < LQuillonPlacer::kMaxServers; ++srv) {
    for (std::size_t k = 0; k < m_channels[srv].size(); ++k) {
      if (!SameChannels(info, m_channels[srv][k].chMask, m_channels[srv][k].subChMask))
        continue;
      const int slot = m_placer.SlotOf(srv, int(k));
      if (slot >= 0 && m_slots[slot].used)
        candidates.emplace_back(std::abs(info.startUs - m_slots[slot].dspEndUs), slot);
    }
  }
  int srv = -1;
  if (candidates.empty()) {
    srv = ServerForNewChannels(info);
  } else {
    std::sort(candidates.begin(), candidates.end());
    int best = candidates[0].second;
    bool newDsp = false;
    if (candidates[0].first <= kStepFitUs) {
      // It goes on with a slot, unless two go on as well, or a DSP the notes name and nothing has
      // been placed of could be sending on these channels with this clock.
      if ((candidates.size() > 1 && candidates[1].first - candidates[0].first < kDoubtMarginUs) || DspJoinedUnseen()) {
        Doubt(record.position);
        return false;
      }
    } else {
      // Far from where every slot of these channels left off: the DSP of one of them stepped or
      // jumped back, and its old clock does not go on in the records ahead; where every old
      // clock goes on, a DSP new to these channels sent it.
      std::vector<int> left;
      for (const auto& [distance, slot] : candidates)
        if (!OldClockGoesOn(slot, info))
          left.push_back(slot);
      if (left.size() > 1) {
        Doubt(record.position);
        return false;
      }
      newDsp = left.empty();
      if (!newDsp)
        best = left[0];
    }
    srv = m_out.slots[best].server;
    if (newDsp) {
      const int next = m_slotsUsed < kSlots ? m_notes->slots[m_slotsUsed].server : -1;
      srv = next >= 0 && next != srv ? next : NewServer();
    } else if (m_serverSlot[srv] != best && std::abs(info.startUs - m_serverDspEndUs[srv]) > kStepFitUs &&
               !m_notedServer[srv] && OtherChannelsGoOn(srv, best, info) && !Split(srv, best, info, srv)) {
      Doubt(record.position);
      return false;
    }
  }
  const int channel = srv >= 0 ? ChannelOf(srv, info) : -1;
  if (channel < 0) {
    Doubt(record.position);
    return false;
  }
  // The first image of the recording keeps its DSP's times.
  const LQuillonPlacer::Times times = m_placer.TimeImage(srv, info, NowFor(info.endUs));
  int slot = m_placer.SlotForImage(srv, channel, times.start);
  if (slot < 0) {
    slot = NewSlot(srv);
    if (slot < 0) {
      Doubt(record.position);
      return false;
    }
    m_placer.Assign(srv, channel, slot);
  }
  Trail(slot, record, times.start, times.end);
  if (m_slots[slot].turns >= kStepTurnsTold) {
    Doubt(m_slots[slot].turnsFrom);
    return false;
  }
  const std::vector<PlacedEntry>& placed = m_placed[slot];
  const bool replace =
    LQuillonPlacer::ChangeAfter(!placed.empty(), placed.empty() ? 0 : placed.back().time, times.start, false) ==
    LQuillonPlacer::Change::Replace;
  AddEntry(slot, record, times.start, times.end, replace);
  m_serverSeen[srv] = true;
  m_serverDspEndUs[srv] = info.endUs;
  m_serverSlot[srv] = slot;
  m_clockNow = std::max(m_clockNow, times.end);
  return true;
}

void LQuillonRecordReplay::TakeEmpty(const Record& record)
{
  // The slots an image without words could end: those its channel's DSP keeps now.
  std::vector<int> candidates;
  for (int srv = 0; srv < LQuillonPlacer::kMaxServers; ++srv) {
    for (std::size_t k = 0; k < m_channels[srv].size(); ++k) {
      const int slot = m_placer.SlotOf(srv, int(k));
      if (slot >= 0 && !m_placed[slot].empty() &&
          std::find(candidates.begin(), candidates.end(), slot) == candidates.end())
        candidates.push_back(slot);
    }
  }
  if (candidates.size() > 1) {
    // Not a slot whose DSP goes on sending on its channels right after its last image.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), [this](int slot) { return SendsOn(slot); }),
                     candidates.end());
    if (candidates.size() > 1) {
      // One that already ends with an image without words shows nothing more by another.
      candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                      [this](int slot) { return m_slots[slot].endsEmpty; }),
                       candidates.end());
      // The DSP whose image ended first stopped first.
      std::sort(candidates.begin(), candidates.end(),
                [this](int a, int b) { return m_slots[a].lastEnd < m_slots[b].lastEnd; });
    }
  }
  // Passed over where no slot could have sent it: an image without words shows nothing new.
  if (candidates.empty())
    return;
  const int slot = candidates[0];
  const int srv = m_out.slots[slot].server;
  std::int64_t time = m_placer.TimeEmpty(srv, NowUs());
  // The recorder wrote it, so its time was after the slot's last entry.
  const std::int64_t last = m_placed[slot].back().time;
  if (time <= last) {
    time = last + LQuillonPlacer::kAfterLastUs;
    m_placer.TimedEmpty(srv, time, NowUs());
  }
  AddEntry(slot, record, time, time, false);
}

void LQuillonRecordReplay::Doubt(std::int32_t position) { m_doubtAt = position; }

void LQuillonRecordReplay::Finish()
{
  for (const std::vector<PlacedEntry>& placed : m_placed)
    for (const PlacedEntry& entry : placed)
      m_recordedEnd = std::max(m_recordedEnd, entry.end);
  // The show holds what was placed before the doubt.
  bool any = false;
  m_images = 0;
  for (int slot = 0; slot < kSlots; ++slot) {
    std::vector<PlacedEntry>& placed = m_placed[slot];
    if (m_doubtAt >= 0)
      placed.erase(std::remove_if(placed.begin(), placed.end(),
                                  [this](const PlacedEntry& entry) { return entry.position >= m_doubtAt; }),
                   placed.end());
    LQuillonRecoveryNotes::Slot& out = m_out.slots[slot];
    out.entries.clear();
    for (const PlacedEntry& entry : placed) {
      out.entries.push_back({ entry.position, entry.time });
      m_dataEnd = std::max(m_dataEnd, entry.recordEnd);
      m_out.startTime = any ? std::min(m_out.startTime, entry.time) : entry.time;
      m_out.endTime = any ? std::max(m_out.endTime, entry.end) : entry.end;
      any = true;
    }
    m_slots[slot].endsEmpty = !placed.empty() && placed.back().empty;
    out.endsEmpty = m_slots[slot].endsEmpty;
    if (placed.empty() && m_notes->slots[slot].server < 0)
      out.server = -1;
    m_images += std::int32_t(placed.size());
  }
  m_out.dataEnd = m_dataEnd;
  if (m_doubtAt < 0) {
    m_recordedEnd = m_out.endTime;
    return;
  }
  // How long the recording went on, about: each image that reads behind the one the placing
  // stopped at, moved as the slot of its channels nearest to it on its DSP's clock moved its last
  // image.
  for (Advance();; Advance()) {
    const Record* ahead = Ahead(0);
    if (!ahead)
      break;
    if (ahead->empty)
      continue;
    int nearest = -1;
    for (int slot = 0; slot < kSlots; ++slot) {
      const SlotTrail& trail = m_slots[slot];
      if (!trail.used || !SameChannels(ahead->info, trail.chMask, trail.subChMask))
        continue;
      if (nearest < 0 || std::abs(ahead->info.startUs - trail.dspEndUs) <
                           std::abs(ahead->info.startUs - m_slots[nearest].dspEndUs))
        nearest = slot;
    }
    if (nearest < 0)
      continue;
    SlotTrail& trail = m_slots[nearest];
    const std::int64_t offset = trail.lastEnd - trail.dspEndUs;
    m_recordedEnd = std::max(m_recordedEnd, ahead->info.endUs + offset);
    trail.dspEndUs = ahead->info.endUs;
    trail.lastEnd = ahead->info.endUs + offset;
  }
}
