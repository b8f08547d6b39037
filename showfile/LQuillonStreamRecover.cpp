// Completing a recording whose program was killed: the show file it left has its records but
// neither index nor time range, and its layer's header still has the length it started with.
// The notes kept beside it (LQuillonRecoveryNotes) tell which record belongs to which slot, up to
// their last block. A record written after it holds its image, and the image its DSP's time and
// channels, but not its DSP nor its slot: it joins a slot only where that is beyond doubt.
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

const char* const kTextNoNotes = "The recording left no notes to complete it by!";
const char* const kTextNoImages = "No image of the recording can be read!";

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

// Where the record at a position ends when it reads whole and was written (its image into the
// given one); -1 otherwise.
using RecordReader = std::function<std::int32_t(std::int32_t position, LDspImage& image)>;

// What the placing knows of a slot: its last image with words (its DSP time and channels, and
// the offset that took it onto the recording's clock). Not placeable without one, or where the
// offset is not known (the image's time was held at 0).
struct SlotTrail {
  bool placeable { false };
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

// Places the image records from position from on into the slots that the notes (their readable
// entries) have, one after the other as the recording wrote them, and stops at the first record
// that does not read, is empty (no time of its own), or fits not exactly one slot. Returns where
// the last record placed ends (from when none); counts the entries added.
std::int32_t PlaceRecordsBehindNotes(LQuillonRecoveryNotes::State& notes, bool endsEmpty[], std::int32_t from,
                                     std::int32_t& added, const RecordReader& read, LDspImage& image)
{
  SlotTrail slots[LQuillonStream::kMaxSlots];
  ServerTrail servers[LQuillonStream::kMaxServers];
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
    const LQuillonRecoveryNotes::Slot& noted = notes.slots[slot];
    const int srv = noted.server;
    if (noted.entries.empty() || srv < 0 || srv >= LQuillonStream::kMaxServers)
      continue;
    const int count = int(noted.entries.size());
    for (int i = count - 1; i >= std::max(0, count - kPlacingLookBack); --i) {
      const LQuillonRecoveryNotes::Entry& entry = noted.entries[std::size_t(i)];
      if (read(entry.position, image) < 0 || image.Count() == 0)
        continue;
      LDspImageInfo info;
      image.Analyze(info);
      if (!info.timeSeen)
        break;
      SlotTrail& trail = slots[slot];
      trail.server = srv;
      trail.chMask = info.chMask;
      trail.subChMask = info.subChMask;
      trail.dspStartUs = info.startUs;
      trail.offsetUs = entry.time - info.startUs;
      trail.placeable = entry.time > 0;
      ServerTrail& server = servers[srv];
      if (!server.known || entry.position > server.position) {
        server = { true, entry.position, info.startUs, entry.time };
      }
      break;
    }
  }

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
      if (!trail.placeable || trail.chMask != info.chMask || trail.subChMask != info.subChMask)
        continue;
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
    const std::int64_t time = std::max<std::int64_t>(info.startUs + trail.offsetUs, 0);
    const std::int64_t imageEnd = std::max(info.endUs + trail.offsetUs, time);
    if (time >= LQuillonRecoveryNotes::kTimeLimit || imageEnd >= LQuillonRecoveryNotes::kTimeLimit)
      break;
    // As the recording took it: an image no later than the slot's last replaces that entry.
    std::vector<LQuillonRecoveryNotes::Entry>& entries = notes.slots[found].entries;
    if (!entries.empty() && entries.back().time >= time) {
      entries.back() = { at, time };
    } else {
      entries.push_back({ at, time });
      ++added;
    }
    endsEmpty[found] = false;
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

CError LQuillonStream::CompleteInterrupted(const char* path, const char* notesPath, bool* nothingToComplete)
{
  bool nothing = false;
  if (!nothingToComplete)
    nothingToComplete = &nothing;
  *nothingToComplete = false;
  {
    // Killed during its compress pass: the file was finalised before.
    LQuillonStream whole;
    if (whole.Open(path))
      return CError();
  }
  LQuillonRecoveryNotes::State notes;
  if (!LQuillonRecoveryNotes::Read(notesPath, notes)) {
    *nothingToComplete = true;
    return CError::FromText(kTextNoNotes);
  }

  LQuillonStream s;
  s.m_lock.Lock();
  LMutexLock guard(&s.m_lock);

  // Each slot keeps the entries whose records read back whole and were written, wherever a
  // power cut left a hole (the notes may reach the disk before records they name); the data
  // ends behind the last such record of any slot, and nothing behind it counts.
  if (!s.OpenUnfinished(path, false)) {
    // Without the prefix of a show file it never became one.
    *nothingToComplete = s.GetError().Message() == XAString<char>(kTextInvalidFile);
    return s.GetError();
  }
  std::int32_t dataEnd = s.m_dataStart;
  std::int32_t images = 0;
  bool endsEmpty[kMaxSlots] {};
  AMem<LDspImage> image;
  if (!image.Alloc(1))
    return CError::FromOutOfMemory();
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
  }
  s.Close(false);
  s.m_layer.Error().Clear();
  if (images == 0) {
    *nothingToComplete = true;
    return CError::FromText(kTextNoImages);
  }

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
  return CError();
}

LTmpFile::Completion LQuillonStream::CompleteKilledRecording(const char* path, const char* notesPath,
                                                             XAString<char>& reason)
{
  reason.Clear();
  if (!HasRecords(path))
    return LTmpFile::Completion::Nothing;
  bool nothing = false;
  const CError result = CompleteInterrupted(path, notesPath, &nothing);
  if (!result.IsError())
    return LTmpFile::Completion::Completed;
  if (nothing)
    return LTmpFile::Completion::Nothing;
  {
    // Finalised before the failure (the file's times could not be set, say): whole all the same.
    LQuillonStream whole;
    if (whole.Open(path))
      return LTmpFile::Completion::Completed;
  }
  reason = result.GetErrorText();
  return LTmpFile::Completion::Later;
}
