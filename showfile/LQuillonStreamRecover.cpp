// Completing a recording whose program was killed: the show file it left has its records but
// neither index nor time range, and its layer's header still has the length it started with.
// The notes kept beside it (LQuillonRecoveryNotes) tell which record belongs to which slot, up to
// their last block. A record written after it holds its image, and the image its DSP's time and
// channels, but not its DSP nor its slot: it joins a slot only where that is beyond doubt. Without
// notes that name a record that reads (they were never written, or are lost or damaged), the
// records alone make the slots, where their channels and DSP times tell them apart.
//
// What the file holds behind its records is not data: the room a recording sets aside ahead of
// them is zeros, and so are records that a power cut kept from the disk. A record counts only
// where it reads as one and every cipher block under it was written: a written block is
// enciphered and so all zeros only once in 2^64.

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/fs/FileApi.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "showfile/LQuillonStream.h"
#include "system/archive/LArchiveXString.h"
#include "system/modules/LMutexLock.h"

namespace {

const char* const kTextNoImages = "No image of the recording can be read!";
const char* const kTextImagesApart =
  "Its notes are missing or damaged, and its images alone do not tell its DSPs apart.";
const char* const kTextNotReadable = "It does not read as a recording";
const char* const kTextFromImagesAlone =
  "Its notes were missing or damaged: it was completed from its images alone, its DSPs numbered in order and "
  "without their channel parameters.";

// The raw bytes of a show file, read apart from its layer to tell written blocks from zeros.
class RawBlocks {
public:
  explicit RawBlocks(const char* path)
    : m_file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr))
  {
  }
  ~RawBlocks()
  {
    if (m_file != INVALID_HANDLE_VALUE)
      CloseHandle(m_file);
  }
  RawBlocks(const RawBlocks&) = delete;
  RawBlocks& operator=(const RawBlocks&) = delete;

  // Whether every block that holds a byte of the layer from begin to end (exclusive) is in the
  // file and not all zeros.
  bool Written(std::int32_t begin, std::int32_t end)
  {
    constexpr std::int64_t block = kBlockCipherBlockBytes;
    std::int64_t at = LArchiveCrypt::kDataOffset + std::int64_t(begin) / block * block;
    const std::int64_t stop = LArchiveCrypt::kDataOffset + (std::int64_t(end) + block - 1) / block * block;
    if (m_file == INVALID_HANDLE_VALUE || begin < 0 || end <= begin)
      return false;
    if (SetFilePointer(m_file, LONG(at), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER && GetLastError() != 0)
      return false;
    while (at < stop) {
      const DWORD want = DWORD(std::min<std::int64_t>(stop - at, sizeof m_buffer));
      DWORD got = 0;
      if (!ReadFile(m_file, m_buffer, want, &got, nullptr) || got != want)
        return false;
      for (DWORD i = 0; i < got; i += DWORD(block)) {
        if (std::all_of(m_buffer + i, m_buffer + i + block, [](char c) { return c == 0; }))
          return false;
      }
      at += got;
    }
    return true;
  }

private:
  HANDLE m_file;
  char m_buffer[65536];
};

// A record behind the notes joins a slot whose last image with words its DSP time follows by at
// most this much; images of one slot come a frame apart, a pause of the show gives empty
// records, at which the placing stops anyway.
constexpr std::int64_t kPlacingGapUs = 2000000;
// A slot's images with words are looked for this far back from its last entry (empty images
// between them are records too).
constexpr int kPlacingLookBack = 256;
// Without notes, an image that starts this much after the one before it ended leaves time
// between them. A step from one image's start to the next that is longer or shorter than the
// one before by a kStepParts-th of it, the other way than that one, kStepTurnsTold times in a
// row, is taken for the images of two DSPs.
constexpr std::int64_t kImageGapUs = 1000;
constexpr std::int64_t kStepParts = 5;
constexpr int kStepTurnsTold = 10;
// An empty image placed without notes comes this long after the entry before it at least (a
// millisecond, which the compressed index tells apart).
constexpr std::int64_t kEmptyAfterUs = 1000;

// Where the record at a position ends when it reads whole and was written (its image into the
// given one); -1 otherwise.
using RecordReader = std::function<std::int32_t(std::int32_t position, LDspImage& image)>;

// What the placing knows of a slot: its last image with words (its DSP time and channels, and
// the offset that took it onto the recording's clock). Not placeable without one, or where the
// offset is not known (the image's time was held at 0).
struct SlotTrail {
  bool placeable { false };
  bool channelsKnown { false };
  int server { -1 };
  std::uint32_t chMask { 0 };
  std::uint32_t subChMask { 0 };
  std::int64_t dspStartUs { 0 };
  std::int64_t offsetUs { 0 };
};
// What the recording knew of a DSP: the DSP time and the recording time of its last image with
// words, whichever slot took it. A DSP whose times jump back further than the recording lets
// them is measured afresh and starts new slots: no record is placed beyond that.
struct ServerTrail {
  bool known { false };
  std::int32_t position { -1 };
  std::int64_t dspStartUs { 0 };
  std::int64_t timeUs { 0 };
};

// Puts the image record at position at (its image's info) into the slot, at its DSP's time moved
// by offsetUs onto the recording's clock, as the recording took it: an image no later than the
// slot's last replaces that entry. False, changing nothing, where its time or its end (time and
// imageEnd) leave no room for the closing image; counts the entries added.
bool PlaceImage(LQuillonRecoveryNotes::State& notes, bool endsEmpty[], int slot, std::int32_t at,
                const LDspImageInfo& info, std::int64_t offsetUs, std::int32_t& added, std::int64_t& time,
                std::int64_t& imageEnd)
{
  time = std::max<std::int64_t>(info.startUs + offsetUs, 0);
  imageEnd = std::max(info.endUs + offsetUs, time);
  if (time >= LQuillonRecoveryNotes::kTimeLimit || imageEnd >= LQuillonRecoveryNotes::kTimeLimit)
    return false;
  std::vector<LQuillonRecoveryNotes::Entry>& entries = notes.slots[slot].entries;
  if (!entries.empty() && entries.back().time >= time) {
    entries.back() = { at, time };
  } else {
    entries.push_back({ at, time });
    ++added;
  }
  endsEmpty[slot] = false;
  return true;
}

// Places the image records from position from on into the slots that the notes (their readable
// entries) have, one after the other as the recording wrote them, and stops at the first record
// that does not read, is empty (no time of its own), or fits not exactly one slot; nothing is
// placed while a slot the notes name has no image that tells its channels (it may have begun
// just before the kill). Returns where
// the last record placed ends (from when none); counts the entries added.
std::int32_t PlaceRecordsBehindNotes(LQuillonRecoveryNotes::State& notes, bool endsEmpty[], std::int32_t from,
                                     std::int32_t& added, const RecordReader& read, LDspImage& image)
{
  SlotTrail slots[LQuillonStream::kMaxSlots];
  ServerTrail servers[LQuillonStream::kMaxServers];
  // A slot the notes name (a slot is named before its first record reaches the file) whose
  // channels no image of it tells could have sent any record: nothing is placed then.
  bool channelsUnknown = false;
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
    const LQuillonRecoveryNotes::Slot& noted = notes.slots[slot];
    const int srv = noted.server;
    if (srv < 0 || srv >= LQuillonStream::kMaxServers)
      continue;
    const int count = int(noted.entries.size());
    SlotTrail& trail = slots[slot];
    for (int i = count - 1; i >= 0; --i) {
      const LQuillonRecoveryNotes::Entry& entry = noted.entries[std::size_t(i)];
      if (read(entry.position, image) < 0 || image.Count() == 0)
        continue;
      LDspImageInfo info;
      image.Analyze(info);
      trail.channelsKnown = true;
      trail.chMask = info.chMask;
      trail.subChMask = info.subChMask;
      if (!info.timeSeen || i < count - kPlacingLookBack)
        break;
      trail.server = srv;
      trail.dspStartUs = info.startUs;
      trail.offsetUs = entry.time - info.startUs;
      trail.placeable = entry.time > 0;
      ServerTrail& server = servers[srv];
      if (!server.known || entry.position > server.position) {
        server = { true, entry.position, info.startUs, entry.time };
      }
      break;
    }
    channelsUnknown = channelsUnknown || !trail.channelsKnown;
  }
  if (channelsUnknown)
    return from;

  std::int32_t at = from;
  for (;;) {
    const std::int32_t end = read(at, image);
    if (end < 0 || image.Count() == 0)
      break;
    LDspImageInfo info;
    image.Analyze(info);
    if (!info.timeSeen || info.startUs < 0 || info.startUs > info.endUs)
      break;
    int found = -1;
    int candidates = 0;
    for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
      const SlotTrail& trail = slots[slot];
      if (!trail.channelsKnown || trail.chMask != info.chMask || trail.subChMask != info.subChMask)
        continue;
      // A slot of these channels whose clock is not known could have sent it as well.
      if (!trail.placeable) {
        candidates = 2;
        break;
      }
      const ServerTrail& server = servers[trail.server];
      const std::int64_t time = std::max<std::int64_t>(info.startUs + trail.offsetUs, 0);
      const bool measuredAfresh = info.startUs < server.dspStartUs - LQuillonStream::kJumpBackUs;
      const bool newSlots = time < server.timeUs - LQuillonStream::kJumpBackUs;
      const bool follows = info.startUs >= trail.dspStartUs - LQuillonStream::kJumpBackUs &&
                           info.startUs <= trail.dspStartUs + kPlacingGapUs;
      if (measuredAfresh || newSlots || !follows)
        continue;
      found = slot;
      ++candidates;
    }
    if (candidates != 1)
      break;
    SlotTrail& trail = slots[found];
    std::int64_t time = 0;
    std::int64_t imageEnd = 0;
    if (!PlaceImage(notes, endsEmpty, found, at, info, trail.offsetUs, added, time, imageEnd))
      break;
    trail.dspStartUs = info.startUs;
    servers[trail.server].dspStartUs = info.startUs;
    servers[trail.server].timeUs = time;
    servers[trail.server].position = at;
    notes.startTime = std::min(notes.startTime, time);
    notes.endTime = std::max(notes.endTime, imageEnd);
    at = end;
  }
  return at;
}

// A slot that the records alone make: its channels, and its DSP's time of its last image with
// words, on the DSP's clock and on the recording's.
struct RecordChain {
  std::uint32_t chMask { 0 };
  std::uint32_t subChMask { 0 };
  std::int64_t dspStartUs { 0 };
  std::int64_t dspEndUs { 0 };
  // From the start of the image before the last to the last one's (0 before the second image),
  // whether it was much longer (1) or much shorter (-1) than the step before, and how many such
  // steps in a row went the other way than the one before them.
  std::int64_t stepUs { 0 };
  int turn { 0 };
  int turns { 0 };
  std::int64_t offsetUs { 0 };
  std::int64_t endTime { 0 };
};

// Places the records from position from on, as the recording wrote them, into slots of their
// own, without notes: an image with words continues the one slot of its channels whose last
// image it follows (it starts after that image ended, within kPlacingGapUs), or starts a slot
// when no slot of its channels has a time near its own; an empty image joins the slot only where
// there is one slot (with several it names none of them and is passed over). Each slot has a DSP
// of its own, numbered in order, and its times are moved onto the recording's clock as the
// recording moved them: the first slot keeps its DSP's times, a later one those of a DSP within
// LQuillonStream::kClockToleranceUs of the recording's clock (the end of the image before it).
// False where a record that reads cannot be placed beyond doubt: two slots of the same channels
// at nearly the same time (two DSPs on the same channels with their clocks together, which the
// records cannot tell apart), an image without time, too many slots. The placing ends at the
// first record that does not read; end: where the last record placed ends.
bool PlaceRecordsAlone(LQuillonRecoveryNotes::State& notes, bool endsEmpty[], std::int32_t from, std::int32_t& added,
                       std::int32_t& end, const RecordReader& read, LDspImage& image)
{
  std::vector<RecordChain> chains;
  std::int64_t clockEnd = -1;
  bool first = true;
  end = from;
  for (std::int32_t at = from;;) {
    const std::int32_t next = read(at, image);
    if (next < 0)
      return true;
    if (image.Count() == 0) {
      // One is enough to end the image before it.
      if (chains.size() == 1 && !endsEmpty[0]) {
        std::vector<LQuillonRecoveryNotes::Entry>& entries = notes.slots[0].entries;
        const std::int64_t time = std::max(chains[0].endTime, entries.back().time + kEmptyAfterUs);
        if (time >= LQuillonRecoveryNotes::kTimeLimit)
          return false;
        entries.push_back({ at, time });
        ++added;
        endsEmpty[0] = true;
        notes.endTime = std::max(notes.endTime, time);
      }
      at = end = next;
      continue;
    }
    LDspImageInfo info;
    image.Analyze(info);
    if (!info.timeSeen || info.startUs < 0 || info.startUs > info.endUs)
      return false;
    int found = -1;
    int near = 0;
    for (std::size_t c = 0; c < chains.size(); ++c) {
      const RecordChain& chain = chains[c];
      if (chain.chMask != info.chMask || chain.subChMask != info.subChMask)
        continue;
      if (info.startUs < chain.dspStartUs - LQuillonStream::kJumpBackUs ||
          info.startUs > chain.dspEndUs + kPlacingGapUs)
        continue;
      ++near;
      if (info.startUs >= chain.dspEndUs && info.startUs > chain.dspStartUs)
        found = int(c);
    }
    if (near > 1 || (near == 1 && found < 0))
      return false;
    // Images of one channel follow one another; where they leave time between them, the images
    // of another DSP on the same channels could sit there, its clock a little apart: its images
    // and this one's then make steps short and long by turns, which one DSP's images, however
    // unevenly they come, do not keep up. Such a slot is not placed.
    int turn = 0;
    int turns = 0;
    if (found >= 0) {
      const RecordChain& chain = chains[std::size_t(found)];
      const std::int64_t step = info.startUs - chain.dspStartUs;
      if (chain.stepUs > 0 && info.startUs > chain.dspEndUs + kImageGapUs) {
        turn = step * kStepParts > chain.stepUs * (kStepParts + 1)   ? 1
               : step * kStepParts < chain.stepUs * (kStepParts - 1) ? -1
                                                                     : 0;
        turns = turn != 0 && turn == -chain.turn ? chain.turns + 1 : 0;
      }
      if (turns >= kStepTurnsTold)
        return false;
    }
    const bool fresh = found < 0;
    if (fresh) {
      if (int(chains.size()) >= LQuillonStream::kMaxSlots)
        return false;
      RecordChain chain;
      chain.chMask = info.chMask;
      chain.subChMask = info.subChMask;
      if (clockEnd >= 0) {
        const std::int64_t difference = clockEnd - info.endUs;
        if (difference > LQuillonStream::kClockToleranceUs || difference < -LQuillonStream::kClockToleranceUs)
          chain.offsetUs = std::max(difference, -info.startUs);
      }
      found = int(chains.size());
      chains.push_back(chain);
      notes.slots[found].server = found;
    }
    RecordChain& chain = chains[std::size_t(found)];
    std::int64_t time = 0;
    std::int64_t imageEnd = 0;
    if (!PlaceImage(notes, endsEmpty, found, at, info, chain.offsetUs, added, time, imageEnd))
      return false;
    if (!fresh) {
      chain.stepUs = info.startUs - chain.dspStartUs;
      chain.turn = turn;
      chain.turns = turns;
    }
    chain.dspStartUs = info.startUs;
    chain.dspEndUs = info.endUs;
    chain.endTime = imageEnd;
    clockEnd = imageEnd;
    notes.startTime = first ? time : std::min(notes.startTime, time);
    notes.endTime = first ? imageEnd : std::max(notes.endTime, imageEnd);
    first = false;
    at = end = next;
  }
}

// Cuts the file at path to rawEnd bytes.
bool CutFile(const char* path, std::int64_t rawEnd)
{
  const HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  LONG high = LONG(std::uint64_t(rawEnd) >> 32);
  const bool cut = (SetFilePointer(file, LONG(std::uint32_t(rawEnd)), &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER ||
                    GetLastError() == 0) &&
                   SetEndOfFile(file) && FlushFileBuffers(file);
  CloseHandle(file);
  return cut;
}

} // namespace

std::int32_t LQuillonStream::VerifiedRecordEnd(LArchiveCrypt& layer, const LDspImageCodec& codec,
                                               std::int32_t position, std::int32_t limit, LDspImage& image)
{
  if (position < 0 || position >= limit)
    return -1;
  layer.Seek(position);
  const int tag = layer.ReadCount();
  if (layer.IsError())
    return -1;
  switch (RecordTag(tag)) {
  case RecordTag::RawImage: {
    // A count no image has is not one of ours; reading on would only run into the zeros.
    const int count = layer.ReadCount();
    if (layer.IsError() || count < 0 || count > LDspImage::kMaxWords)
      return -1;
    if (!ReadImageRecord(layer, codec, position, image))
      return -1;
    break;
  }
  case RecordTag::CompressedImage:
    if (!ReadImageRecord(layer, codec, position, image))
      return -1;
    break;
  case RecordTag::EmptyImage:
    image.Clear();
    break;
  default:
    return -1;
  }
  const std::int32_t end = layer.Tell();
  return end <= limit ? end : -1;
}

bool LQuillonStream::OpenUnfinished(const char* path, bool update)
{
  // A closed stream keeps what was put into it (CompleteInterrupted builds its lists first).
  if (m_open)
    Close(false);
  // The prefix as WriteFileHeader wrote it.
  {
    LArchiveFile prefix(path, int(LArchiveFileMode::Read), true);
    char magic[sizeof kFileMagic] {};
    if (prefix.ReadRaw(magic, int(sizeof magic), int(sizeof magic)) != int(sizeof magic) ||
        std::memcmp(magic, kFileMagic, sizeof kFileMagic) != 0) {
      m_layer.Error().SetError(kTextInvalidFile);
      return false;
    }
  }
  m_file.Open(path, int(update ? LArchiveFileMode::Update : LArchiveFileMode::Read), true);
  if (!m_layer.Attach(&m_file, update, true))
    return false;
  m_open = true;
  m_path = path;
  // Header 1 and 2 stand at the layer's start with the values of a new file; only their
  // positions count, and those are what writing them again takes.
  LArchiveXString<XAString<char>> headers(64);
  m_header1Position = 0;
  WriteHeader1(headers, 0);
  m_header2Position = headers.Tell();
  WriteHeader2(headers, *this);
  m_endOfHeaders = m_dataStart = headers.Tell();
  return !m_layer.IsError();
}

bool LQuillonStream::HasRecords(const char* path)
{
  LQuillonStream stream;
  stream.m_lock.Lock();
  LMutexLock guard(&stream.m_lock);
  if (!stream.OpenUnfinished(path, false)) {
    // Not readable as a recording: only an empty file surely holds nothing.
    LArchiveFile file(path, int(LArchiveFileMode::Read), true);
    return file.GetSize() > 0;
  }
  // Its first record, written: the length says nothing, the room set aside ahead is zeros.
  AMem<LDspImage> image;
  if (!image.Alloc(1))
    return true;
  const std::int32_t end =
    VerifiedRecordEnd(stream.m_layer, stream.m_codec, stream.m_dataStart, stream.m_layer.GetSize(), *image);
  return end > 0 && RawBlocks(path).Written(stream.m_dataStart, end);
}

CError LQuillonStream::CompleteInterrupted(const char* path, const char* notesPath, RecoveryResult* result)
{
  RecoveryResult ignored;
  if (!result)
    result = &ignored;
  *result = RecoveryResult::Completed;
  {
    // Killed during its compress pass: the file was finalised before.
    LQuillonStream whole;
    if (whole.Open(path))
      return CError();
  }
  // Notes that do not read leave the records alone to complete it by.
  LQuillonRecoveryNotes::State notes;
  LQuillonRecoveryNotes::Read(notesPath, notes);

  LQuillonStream s;
  s.m_lock.Lock();
  LMutexLock guard(&s.m_lock);

  // Each slot keeps the entries whose records read back whole and were written, wherever a
  // power cut left a hole (the notes may reach the disk before records they name); the data
  // ends behind the last such record of any slot, and nothing behind it counts.
  if (!s.OpenUnfinished(path, false)) {
    // A file that cannot be read now may be read later (its disk or its rights back); one that
    // reads but not as a recording (its prefix or its layer's header damaged) never will.
    const HANDLE file =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    char prefix[LArchiveCrypt::kDataOffset];
    DWORD got = 0;
    const bool readable = file != INVALID_HANDLE_VALUE && ReadFile(file, prefix, DWORD(sizeof prefix), &got, nullptr);
    const CError reason = readable ? CError() : CError::FromLastSystemError();
    if (file != INVALID_HANDLE_VALUE)
      CloseHandle(file);
    if (!readable) {
      *result = RecoveryResult::MayPass;
      return reason.IsError() ? reason : s.GetError();
    }
    *result = RecoveryResult::KeptAsItIs;
    return CError::FromText(XAString<char>(kTextNotReadable) + ": " + s.GetError().GetErrorText());
  }
  std::int32_t dataEnd = s.m_dataStart;
  std::int32_t images = 0;
  bool endsEmpty[kMaxSlots] {};
  AMem<LDspImage> image;
  if (!image.Alloc(1)) {
    *result = RecoveryResult::MayPass;
    return CError::FromOutOfMemory();
  }
  RawBlocks raw(path);
  const std::int32_t layerSize = s.m_layer.GetSize();
  // Reads the record at a position as one that ends at limit at the latest and was written.
  auto readUpTo = [&](std::int32_t limit) {
    return [&s, &raw, limit](std::int32_t position, LDspImage& into) -> std::int32_t {
      const std::int32_t end =
        position >= s.m_dataStart ? VerifiedRecordEnd(s.m_layer, s.m_codec, position, limit, into) : -1;
      s.m_layer.Error().Clear();
      return end >= 0 && raw.Written(position, end) ? end : -1;
    };
  };
  // Every record named lies below the data end of the notes' last block.
  const RecordReader readNoted = readUpTo(std::min(layerSize, notes.dataEnd));
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    std::vector<LQuillonRecoveryNotes::Entry>& entries = notes.slots[slot].entries;
    std::vector<LQuillonRecoveryNotes::Entry> readable;
    for (const LQuillonRecoveryNotes::Entry& entry : entries) {
      const std::int32_t end = readNoted(entry.position, *image);
      if (end < 0)
        continue;
      readable.push_back(entry);
      dataEnd = std::max(dataEnd, end);
      endsEmpty[slot] = image->Count() == 0;
    }
    entries = std::move(readable);
    images += std::int32_t(entries.size());
  }
  if (images > 0) {
    const std::int32_t placedEnd = PlaceRecordsBehindNotes(notes, endsEmpty, std::max(notes.dataEnd, s.m_dataStart),
                                                           images, readUpTo(layerSize), *image);
    dataEnd = std::max(dataEnd, placedEnd);
  } else {
    // No notes, or none that name a record that reads: the records alone, from the first on.
    notes = LQuillonRecoveryNotes::State();
    std::fill(std::begin(endsEmpty), std::end(endsEmpty), false);
    if (!PlaceRecordsAlone(notes, endsEmpty, s.m_dataStart, images, dataEnd, readUpTo(layerSize), *image)) {
      s.Close(false);
      s.m_layer.Error().Clear();
      *result = RecoveryResult::KeptAsItIs;
      return CError::FromText(kTextImagesApart);
    }
    if (images > 0)
      *result = RecoveryResult::CompletedFromImages;
  }
  s.Close(false);
  s.m_layer.Error().Clear();
  if (images == 0) {
    *result = RecoveryResult::NoImage;
    return CError::FromText(kTextNoImages);
  }
  const RecoveryResult completed = *result;
  // From here on every failure is one of memory or of writing the file.
  *result = RecoveryResult::MayPass;

  // The lists and tables are built before the file is opened for update: where memory runs out,
  // the file stays as it was left.
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    const LQuillonRecoveryNotes::Slot& from = notes.slots[slot];
    if (from.entries.empty())
      continue;
    for (const LQuillonRecoveryNotes::Entry& entry : from.entries) {
      if (!s.m_slotLists[slot].Add(entry.position, entry.time))
        return CError::FromOutOfMemory();
    }
    s.m_slotServer[slot] = from.server;
    s.m_slotEndsEmpty[slot] = endsEmpty[slot];
    s.m_slotsUsed = std::max(s.m_slotsUsed, slot + 1);
  }
  for (int srv = 0; srv < kMaxServers; ++srv) {
    if (!notes.hasParams[srv])
      continue;
    if (!s.EnsureParamTables(srv, false))
      return CError::FromOutOfMemory();
    for (const LQuillonRecoveryNotes::ParamRecord& record : notes.params[srv]) {
      s.m_paramTables[srv]->Set(record.ch, record.subCh, record.params);
      s.m_presenceTables[srv][record.ch * LChannelParamsTable::kSubChannels + record.subCh] = true;
    }
  }

  // The file ends with the last block of that data before anything is added behind it, so
  // that the finalised show holds no room and its length is that of its data and index, also
  // where the compress pass then fails (the disk still full, say).
  if (!CutFile(path, LArchiveCrypt::kDataOffset + (std::int64_t(dataEnd) + kLayerBlockBytes - 1) / kLayerBlockBytes *
                                                    kLayerBlockBytes))
    return CError::FromLastSystemError();

  // Finalised as Close finalises a recording: closing images and index behind the data, then the
  // compress pass (the writing flag).
  if (!s.OpenUnfinished(path, true))
    return s.GetError();
  s.m_layer.Seek(dataEnd);
  s.m_created = true;
  s.m_writing = true;
  s.m_dataEnd = dataEnd;
  s.m_startTime = notes.startTime;
  s.m_endTime = notes.endTime;
  s.m_imageCount = images;
  if (!s.Close(false))
    return s.GetError();
  if (!AdjustFileTimes(path))
    return CError::FromText("Adjust times failed!");
  *result = completed;
  return CError();
}

LTmpFile::Completion LQuillonStream::CompleteKilledRecording(const char* path, const char* notesPath,
                                                             LTmpFile::CompletionResult& completion)
{
  XAString<char>& reason = completion.reason;
  reason.Clear();
  if (!HasRecords(path))
    return LTmpFile::Completion::Nothing;
  RecoveryResult result = RecoveryResult::Completed;
  const CError error = CompleteInterrupted(path, notesPath, &result);
  switch (result) {
  case RecoveryResult::Completed:
    return LTmpFile::Completion::Completed;
  case RecoveryResult::CompletedFromImages:
    reason = kTextFromImagesAlone;
    return LTmpFile::Completion::Completed;
  case RecoveryResult::MayPass: {
    // Finalised before the failure (the file's times could not be set, say): whole all the same.
    LQuillonStream whole;
    if (whole.Open(path))
      return LTmpFile::Completion::Completed;
    break;
  }
  case RecoveryResult::NoImage:
  case RecoveryResult::KeptAsItIs:
    // A record reads: the file is the user's to look at, as it was left.
    reason = error.GetErrorText();
    return LTmpFile::Completion::AsItIs;
  }
  reason = error.GetErrorText();
  return LTmpFile::Completion::Later;
}
