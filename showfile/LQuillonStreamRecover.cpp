// Completing a recording whose program was killed: the show file it left has its records but
// neither index nor time range, and its layer's header still has the length it started with.
// The notes kept beside it (LQuillonRecoveryNotes) tell which record belongs to which slot.

#include <algorithm>
#include <cstring>

#include "showfile/LQuillonRecoveryNotes.h"
#include "showfile/LQuillonStream.h"
#include "system/archive/LArchiveXString.h"
#include "system/modules/LMutexLock.h"

namespace {

const char* const kTextNoNotes = "The recording left no notes to complete it by!";
const char* const kTextNoImages = "No image of the recording can be read!";

} // namespace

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
  // The last block is whole: the headers' block may hold padding, never a whole image record.
  const std::int32_t headerBlocks = (stream.m_endOfHeaders + kLayerBlockBytes - 1) / kLayerBlockBytes * kLayerBlockBytes;
  return stream.m_layer.GetSize() > headerBlocks;
}

CError LQuillonStream::CompleteInterrupted(const char* path, const char* notesPath)
{
  {
    // Killed during its compress pass: the file was finalised before.
    LQuillonStream whole;
    if (whole.Open(path))
      return CError();
  }
  LQuillonRecoveryNotes::State notes;
  if (!LQuillonRecoveryNotes::Read(notesPath, notes))
    return CError::FromText(kTextNoNotes);

  LQuillonStream s;
  s.m_lock.Lock();
  LMutexLock guard(&s.m_lock);

  // Each slot keeps the entries up to the last whose record reads back whole; the data ends
  // behind the last such record of any slot.
  if (!s.OpenUnfinished(path, false))
    return s.GetError();
  std::int32_t dataEnd = s.m_dataStart;
  std::int32_t images = 0;
  bool endsEmpty[kMaxSlots] {};
  AMem<LDspImage> image;
  if (!image.Alloc(1))
    return CError::FromOutOfMemory();
  const std::int32_t size = s.m_layer.GetSize();
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    std::vector<LQuillonRecoveryNotes::Entry>& entries = notes.slots[slot].entries;
    while (!entries.empty()) {
      const std::int32_t position = entries.back().position;
      if (position >= s.m_dataStart && position < size &&
          ReadImageRecord(s.m_layer, s.m_codec, position, *image)) {
        dataEnd = std::max(dataEnd, s.m_layer.Tell());
        endsEmpty[slot] = image->Count() == 0;
        break;
      }
      s.m_layer.Error().Clear();
      entries.pop_back();
    }
    images += std::int32_t(entries.size());
  }
  s.Close(false);
  s.m_layer.Error().Clear();
  if (images == 0)
    return CError::FromText(kTextNoImages);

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

  // Finalised as Close finalises a recording: closing images and index behind the data, then the
  // compress pass (the writing flag), which also gives the file its proper length.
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
