/*
 * Keeps a recording as headers, data records and an index, all read and written through a layer
 * laid over a raw file or a memory buffer. Creating a file writes headers with placeholder
 * positions; closing it finalises the index, and the headers are then overwritten in place with
 * the real positions. Opening goes the other way: the headers lead to the index, the index fills
 * the tables in memory, and images are then found by slot and time. Most failures collect in the
 * layer's error, which outlives several steps before it is tested. Public calls take the stream's
 * lock and nest, so the lock has to be one that its holder can take again.
 */
#include "showfile/LQuillonStream.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "platform/fs/FileApi.h"
#include "showfile/LBitLArchive.h"
#include "system/defines/XAFsName.h"
#include "system/fs/LTmpFile.h"
#include "system/modules/LMutexLock.h"

namespace {

const char* const kTextTooShort = "File too short!";

// The form follows the codec and the mark follows the slot: a compressed list whose slot ends
// empty gets ImageListShortClosed, an uncompressed one that does not gets ImageListLongOpen.
// ReadIndex relies on the form to choose between Read and ReadLong, so both sides must change
// together.
int ImageListTag(bool compressed, bool endsWithEmpty)
{
  using Tag = LQuillonStream::IndexTag;
  if (compressed)
    return int(endsWithEmpty ? Tag::ImageListShortClosed : Tag::ImageListShortOpen);
  return int(endsWithEmpty ? Tag::ImageListLongClosed : Tag::ImageListLongOpen);
}

} // namespace

LQuillonStream::LQuillonStream()
{
  // The lock has to exist before Close, which takes it and then gives the fields their starting
  // values through ResetFields.
  m_lock.Init(nullptr);
  Close(false);
}

LQuillonStream::~LQuillonStream()
{
  // This can do real work: a created recording still open is finalised here and may be compressed
  // as well. The lock goes last because Close uses it.
  Close(false);
  m_lock.CloseAndDestroy();
}

// Gives the fields the values of a closed stream without touching a file, so Close copies what it
// still needs beforehand. m_compressFailure, m_fileReplaced and m_rewrittenLock are left out on
// purpose: they report on the Close that has just run and must stay readable after it.
void LQuillonStream::ResetFields()
{
  m_open = false;
  m_created = false;
  m_path.Clear();
  m_writing = false;
  m_imageCount = 0;
  m_seedTime = kSeedTime;
  m_startTime = m_endTime = 0;
  m_placer.Reset();
  m_timeRangeFixed = false;
  m_lastConsoleTick = 0;
  m_header1Position = m_header2Position = 0;
  m_endOfHeaders = m_indexPosition = m_indexEnd = m_dataStart = m_dataEnd = m_fileEnd = 0;
  m_storedVersion = 0;
  m_partial = false;
  m_availableLength = 0;
  m_playableLimit = 0;
  m_playableFraction = 0.0f;
  for (int srv = 0; srv < kMaxServers; ++srv) {
    m_paramTables[srv].Clear();
    m_presenceTables[srv].Clear();
  }
  m_codec.Reset();
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    m_slotLists[slot].Clear();
    m_slotServer[slot] = -1;
    m_slotEndsEmpty[slot] = true;
  }
  m_slotsUsed = 0;
  m_lostImages = 0;
  m_refusedImages = 0;
  m_recordLimit = RecordLimit();
  m_limitReached = m_limitReachedReported = false;
  m_roomEnd = 0;
  m_writeFailure = 0;
  m_createdId = LWorkFileLock::Identity();
  m_paramIndexBytes = 0;
  for (auto& row : m_lastSequence)
    std::fill(std::begin(row), std::end(row), 0);
  m_recordProgress = nullptr;
  m_recordProgressInterval = 0;
  m_lastProgressTick = 0;
  m_progressReported = false;
  m_audioList.Clear();
  m_audioLength = m_playableAudioLength = m_audioCursor = m_cachedChunkOffset = 0;
  m_cachedChunk.Clear();
  for (auto& picture : m_pictures)
    picture.Clear();
  m_pictureCount = 0;
  for (auto& text : m_userData)
    text.Clear();
  m_memoryText.Clear();
  m_memoryLength = 0;
  std::fill(std::begin(m_tickRecords), std::end(m_tickRecords), -1);
  m_tickLanes.clear();
  m_tickLanesFailed = false;
}

bool LQuillonStream::Create(const char* path)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  Close(false);
  m_file.Open(path, int(LArchiveFileMode::Create), true);
  if (!WriteFileHeader(m_file, path)) {
    Close(false);
    return false;
  }
  // The identity comes from the open handle, not from the path, so it belongs to the file really
  // written. Close compares it with whatever lies at the path before it compresses. It is set
  // after the first Close, which would have reset it.
  m_createdId = LWorkFileLock::IdentityOf(m_file.Handle());
  return true;
}

// Leaves m_writing and m_created false, so closing a stream opened this way neither finalises nor
// compresses. A file shorter than its headers say is accepted if its index is there, and its end
// time is then cut to what can be played.
bool LQuillonStream::Open(const char* path)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  Close(false);
  m_file.Open(path, int(LArchiveFileMode::Read), true);
  if (!ReadFileHeader(m_file, path, nullptr, true)) {
    Close(false);
    return false;
  }
  return true;
}

bool LQuillonStream::OpenPartial(const XAString<char>& buffer, int length, std::int32_t* needed, bool clampEnd)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  Close(false);
  // A negative length means the whole buffer, and one beyond the buffer is cut to it.
  const int valid = length < 0 ? buffer.Length() : std::min(length, buffer.Length());
  m_memory.OpenRead(buffer, valid);
  if (ReadFileHeader(m_memory, "", needed, clampEnd)) {
    m_memoryText = buffer;
    m_memoryLength = valid;
    return true;
  }
  Close(false);
  // With so few bytes a failure says nothing about the file, so the error is dropped and the
  // caller is told how much to bring. A figure already worked out by ReadFileHeader is kept; 0
  // means it got too little to work one out.
  if (needed && valid < kPartialSlack) {
    m_layer.Error().Clear();
    if (*needed == 0)
      *needed = kPartialSlack;
  }
  return false;
}

// The order matters: the values used after the reset are copied, the index is finalised while the
// layer still works, the layer is closed before the archives beneath it, and only then are the
// fields reset and the file compressed by its path. With abort set, neither finalising nor
// compressing takes place.
bool LQuillonStream::Close(bool abort)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  const bool wasOpen = m_open;
  const bool compressAfter = !abort && wasOpen && m_writing && !m_path.IsEmpty();
  const XAString<char> path = m_path;
  LQuillonRecordProgressInterface* progress = m_recordProgress;
  const LWorkFileLock::Identity createdId = m_createdId;
  m_compressFailure.Clear();
  m_fileReplaced = false;
  m_rewrittenLock.Release();

  // Position 0 is the placeholder from WriteFileHeader and stands for an index not yet written, so
  // a recording already finalised is not finalised again.
  if (!abort && wasOpen && m_created && m_indexPosition == 0)
    Finalize();

  // The layer's last block, padded, ends its raw bytes.
  std::int64_t rawEnd = 0;
  if (m_roomFile != INVALID_HANDLE_VALUE) {
    // Rounds up to whole blocks: were a block 16 bytes, a size of 33 would give (33 + 15) / 16 = 3
    // blocks. The size is asked for here because the layer is closed next.
    const std::int64_t blocks = (std::int64_t(m_layer.GetSize()) + kLayerBlockBytes - 1) / kLayerBlockBytes;
    rawEnd = LArchiveCrypt::kDataOffset + blocks * kLayerBlockBytes;
  }
  m_layer.Close(false);
  m_file.Close(false);
  m_memory.Close(false);
  ReleaseRoom(rawEnd);
  ResetFields();

  // An error from finalising or closing ends the work here, so a recording that may not be whole
  // is never handed to the compression pass.
  if (m_layer.IsError())
    return false;
  // The pass reads and replaces the file by its path: never another file put under it.
  if (compressAfter && createdId.Known() && !(LWorkFileLock::IdentityAt(path) == createdId))
    m_fileReplaced = true;
  else if (compressAfter)
    m_compressFailure = CompressRecording(progress, path.CStr(), &m_rewrittenLock);
  // Speaks for the layer alone. A pass that failed or was skipped still gives true here, and
  // m_compressFailure or m_fileReplaced tells of it.
  return !m_layer.IsError();
}

namespace {
std::atomic<LQuillonStream::RewrittenHook> g_rewrittenHook { nullptr };
std::atomic<void*> g_rewrittenContext { nullptr };
} // namespace

void LQuillonStream::SetRewrittenHook(RewrittenHook hook, void* context)
{
  // The context is stored first because CompressRecording loads the hook first: whoever sees a
  // newly set hook then finds its context in place.
  g_rewrittenContext = context;
  g_rewrittenHook = hook;
}

CError LQuillonStream::CompressRecording(LQuillonCompressProgressInterface* progress, const char* path,
                                         LWorkFileLock* rewritten)
{
  // The pass writes its result into a work file of its own beside the show, a name no other run
  // goes by (its journal entry held meanwhile), and puts it in place only when it has all of it;
  // where it fails (no room for its work files, say), the recording stays as finalised, complete
  // but uncompressed. The result is locked there, and only then renamed over the show within the
  // folder: the lock goes along with it.
  //
  // The pass's own words for a result it could not make: the show named, the system's reason on
  // the next line.
  const auto creating = [path](std::uint32_t code) {
    CError reason;
    reason.SetSystemError(code);
    return CError::FromText(XAString<char>("Error while creating '") + path + "'!\n" + reason.GetErrorText());
  };
  const XAFsName<char> folder = XAFsName<char>(path).DirPart();
  LTmpFile result;
  // A path without a folder part yields an empty folder, which is passed as null.
  if (!result.CreateWork(folder.IsEmpty() ? nullptr : folder.CStr(), "tmp"))
    return creating(GetLastError());
  const CError failure =
    CompressDefault(progress, path, result.CStr(), LDspImageCodec::kDefaultQuality, true, false, 20.0f);
  // Its texts name the show, whose name the user knows (the recording's flow shows it as the
  // destination's), not the result's.
  if (failure.IsError())
    return CError::FromText(failure.GetErrorText().Replace(result.CStr(), path), failure.Code());
  LWorkFileLock lock;
  switch (lock.Take(result)) {
  case LWorkFileLock::Taken::Yes:
    break;
  case LWorkFileLock::Taken::Held:
    return creating(ERROR_LOCK_VIOLATION);
  case LWorkFileLock::Taken::Missing:
    return creating(ERROR_FILE_NOT_FOUND);
  }
  // The show still exists at this point, so without the replace flag the rename would fail.
  if (!MoveFileExA(result.CStr(), path, MOVEFILE_REPLACE_EXISTING))
    return creating(GetLastError());
  // After the rename the work name no longer exists and the file is the show itself, so the
  // temporary file object has to let go of it.
  result.Detach();
  // Called only once the new file is in place, and while its lock is still held here.
  if (const RewrittenHook hook = g_rewrittenHook.load())
    hook(g_rewrittenContext.load(), path);
  if (rewritten)
    rewritten->Swap(lock);
  return {};
}

void LQuillonStream::TakeRewrittenLock(LWorkFileLock& into)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  // Released before the swap, so that the stream is left with an empty lock and not with the
  // caller's old one.
  into.Release();
  into.Swap(m_rewrittenLock);
}

// Answers for the last Close. Create, Open and OpenPartial begin with a Close of their own, which
// clears the mark, so ask before reusing the stream.
bool LQuillonStream::GetFileReplaced()
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  return m_fileReplaced;
}

CError LQuillonStream::GetError()
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  return m_layer.Error();
}

std::int32_t LQuillonStream::GetImageCount()
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  return m_imageCount;
}

// A single text that is not empty raises the oldest reader version stored in the second header
// from 0 to 1. Texts may be set after that header was first written; RewriteHeaders brings the
// value up to date.
int LQuillonStream::UserDataOldestReader() const
{
  for (const auto& text : m_userData) {
    if (!text.IsEmpty())
      return 1;
  }
  return 0;
}

// Both headers are written once as placeholders and later overwritten where they stand, so their
// length must not depend on the values. A field of varying length would run into what follows.
void LQuillonStream::WriteHeader1(LArchiveBase& archive, std::int32_t indexPosition) const
{
  archive.WriteInt32(indexPosition);
  archive.WriteInt64(m_startTime);
  archive.WriteInt64(m_endTime);
}

// The positions come from the stream that owns the file, the reader version from this one, whose
// user data goes into the index. The two differ when WriteIndex writes into another stream.
void LQuillonStream::WriteHeader2(LArchiveBase& archive, const LQuillonStream& positions) const
{
  archive.WriteVersion(kHeader2Version, UserDataOldestReader());
  archive.WriteInt32(positions.m_endOfHeaders);
  archive.WriteInt32(positions.m_indexEnd);
  archive.WriteInt32(positions.m_dataStart);
  archive.WriteInt32(positions.m_dataEnd);
  archive.WriteInt32(positions.m_fileEnd);
}

bool LQuillonStream::WriteFileHeader(LArchiveBase& raw, const char* path)
{
  raw.WriteRaw(kFileMagic, int(sizeof kFileMagic));
  raw.WriteVersion(kFileVersion, kFileOldestReader);
  // ReadFileHeader steps over this string and the blob after it in the same order; dropping either
  // would shift everything behind them.
  raw.WriteCString("");
  raw.WriteBlob(nullptr, 0);
  // From here on the layer writes to the same archive, so the plain bytes have to be out before it
  // is attached.
  raw.Flush();
  if (!m_layer.Attach(&raw, false))
    return false;
  m_open = true;
  m_created = true;
  m_path = path;
  m_writing = true;
  m_startTime = m_endTime = m_seedTime;

  m_endOfHeaders = m_indexPosition = m_indexEnd = m_dataStart = m_dataEnd = m_fileEnd = 0;
  // Noted so that RewriteHeaders can find the header again; the index position of 0 written next
  // is replaced there.
  m_header1Position = m_layer.Tell();
  WriteHeader1(m_layer, 0);
  m_header2Position = m_layer.Tell();
  WriteHeader2(m_layer, *this);
  m_endOfHeaders = m_dataStart = m_layer.Tell();
  return !m_layer.IsError();
}

bool LQuillonStream::ReadFileHeader(LArchiveBase& raw, const char* path, std::int32_t* needed, bool clampEnd)
{
  m_partial = !clampEnd;
  if (needed)
    *needed = 0;

  char magic[sizeof kFileMagic] {};
  if (raw.ReadRaw(magic, int(sizeof magic), int(sizeof magic)) != int(sizeof magic) ||
      std::memcmp(magic, kFileMagic, sizeof kFileMagic) != 0) {
    raw.Error().SetError(kTextInvalidFile);
  }
  raw.ReadVersionEx(kFileVersion, kFileOldestReader, &m_storedVersion);
  XAString<char> ignored;
  raw.ReadString(ignored, 0);
  raw.SkipBlob();
  if (!m_layer.Attach(&raw, false))
    return false;
  m_open = true;
  m_path = path;

  m_header1Position = m_layer.Tell();
  m_indexPosition = m_layer.ReadInt32();
  m_startTime = m_layer.ReadInt64();
  m_endTime = m_layer.ReadInt64();
  // Older files have no second header, and their positions stay 0 from the reset. With a file end
  // of 0 the length checks below pass and UpdatePlayableRange takes the file as complete.
  if (m_storedVersion >= 2) {
    m_header2Position = m_layer.Tell();
    int version = 0;
    m_layer.ReadVersionEx(kHeader2Version, 0, &version);
    m_endOfHeaders = m_layer.ReadInt32();
    m_indexEnd = m_layer.ReadInt32();
    m_dataStart = m_layer.ReadInt32();
    m_dataEnd = m_layer.ReadInt32();
    m_fileEnd = m_layer.ReadInt32();
  }
  if (m_layer.IsError())
    return false;

  const std::int32_t available = m_layer.GetSize();
  // Data may be missing as long as the index is there. With an index end of 5000 and a file end of
  // 90000, 5200 bytes are enough to go on, while 3000 make the caller fetch 5000 plus the slack.
  if (available < m_fileEnd && available < m_indexEnd) {
    if (needed) {
      // Worked out before Close, which resets m_indexEnd, and in 64 bits, so that a large position
      // from the file cannot overflow before it is capped.
      const std::int64_t want = std::int64_t(m_indexEnd) + kPartialSlack;
      *needed = std::int32_t(std::min<std::int64_t>(want, INT_MAX));
      Close(false);
      m_layer.Error().Clear();
      return false;
    }
    Close(false);
    m_layer.Error().SetError(kTextTooShort);
    return false;
  }
  // A damaged header must not send the reader outside the data it has.
  if (m_indexPosition < 0 || m_indexPosition >= available) {
    m_layer.Error().SetError(kTextInvalidFile);
    return false;
  }

  if (!ReadIndex())
    return false;
  UpdatePlayableRange(clampEnd);

  if (m_audioLength > 0 && m_availableLength > 0 && needed && m_audioList.GetSize() > 0) {
    // A partial file with sound must also hold its first audio chunk; otherwise the caller is
    // asked for data up to that chunk's end plus the slack.
    const std::int32_t chunkEnd = AudioChunkEnd(&m_audioList[0]);
    if (chunkEnd > m_availableLength) {
      *needed = std::int32_t(std::min<std::int64_t>(std::int64_t(chunkEnd) + kPartialSlack, INT_MAX));
      Close(false);
      m_layer.Error().Clear();
      return false;
    }
  }
  return !m_layer.IsError();
}

// Leaves the server with both tables or, on failure, without parameters. presenceAll only fills
// marks made in this call; existing ones keep their values.
bool LQuillonStream::EnsureParamTables(int srv, bool presenceAll)
{
  if (!m_paramTables[srv] && !m_paramTables[srv].Alloc(1))
    return false;
  if (!m_presenceTables[srv]) {
    bool* marks = m_presenceTables[srv].Alloc(kPresenceCount);
    if (!marks) {
      m_paramTables[srv].Clear();
      return false;
    }
    std::fill(marks, marks + kPresenceCount, presenceAll);
  }
  return true;
}

// Entries carry a tag but no length, so each has to be read to its end even when it is not wanted.
// Numbers out of range are therefore read into scratch objects instead of being skipped.
bool LQuillonStream::ReadIndex()
{
  m_layer.Seek(m_indexPosition);
  if (m_layer.IsError())
    return false;
  const std::int32_t available = m_layer.GetSize();
  for (;;) {
    // An index that runs into the end of the data has lost its end tag.
    if (m_layer.Tell() >= available) {
      m_layer.Error().SetError(kTextInvalidFile);
      return false;
    }
    const int tag = m_layer.ReadCount();
    if (m_layer.IsError())
      return false;
    switch (IndexTag(tag)) {
    case IndexTag::End:
      m_indexEnd = m_layer.Tell();
      return !m_layer.IsError();
    case IndexTag::AudioList: {
      const int length = m_layer.ReadCount();
      if (length < 0) {
        m_layer.Error().SetError(kTextInvalidFile);
        return false;
      }
      m_audioLength = length;
      m_audioList.Read(m_layer, LQuillonIndex::kAudioUnit);
      m_cachedChunk.Clear();
      m_cachedChunkOffset = 0;
      m_audioCursor = 0;
      UpdatePlayableAudio();
      break;
    }
    case IndexTag::ImageListLongClosed:
    case IndexTag::ImageListLongOpen:
    case IndexTag::ImageListShortClosed:
    case IndexTag::ImageListShortOpen: {
      const int srv = m_layer.ReadCount();
      const int slot = m_layer.ReadCount();
      const bool shortForm = tag == int(IndexTag::ImageListShortClosed) || tag == int(IndexTag::ImageListShortOpen);
      const bool inRange = srv >= 0 && srv < kMaxServers && slot >= 0 && slot < kMaxSlots;
      LQuillonIndex scratch;
      LQuillonIndex& list = inRange ? m_slotLists[slot] : scratch;
      if (shortForm)
        list.Read(m_layer, LQuillonIndex::kImageUnit);
      else
        list.ReadLong(m_layer);
      if (inRange) {
        // The reader's mark is the opposite of the writer's choice; see the file format notes.
        m_slotEndsEmpty[slot] = tag == int(IndexTag::ImageListLongOpen) || tag == int(IndexTag::ImageListShortOpen);
        m_slotServer[slot] = srv;
        // One more than the highest slot seen, not a count of filled slots: slot 7 alone gives 8.
        m_slotsUsed = std::max(m_slotsUsed, slot + 1);
      }
      break;
    }
    case IndexTag::ChannelParams: {
      const int srv = m_layer.ReadCount();
      const int ch = m_layer.ReadCount();
      const int subCh = m_layer.ReadCount();
      const bool inRange = srv >= 0 && srv < kMaxServers && ch >= 0 && ch < LChannelParamsTable::kChannels &&
                           subCh >= 0 && subCh < LChannelParamsTable::kSubChannels;
      // A table that could not be allocated is treated like a number out of range: the record is
      // consumed and dropped, and reading goes on.
      if (inRange && EnsureParamTables(srv, false)) {
        LChannelParams params;
        params.Read(m_layer);
        m_paramTables[srv]->Set(ch, subCh, params);
        m_presenceTables[srv][ch * LChannelParamsTable::kSubChannels + subCh] = true;
      } else {
        LChannelParams scratch;
        scratch.Read(m_layer);
      }
      break;
    }
    case IndexTag::CodecTables:
      if (!m_codec.Read(m_layer)) {
        m_layer.Error().SetError(kTextInvalidFile);
        return false;
      }
      break;
    case IndexTag::Bitmap: {
      const int number = m_layer.ReadCount();
      LQuillonBitmap scratch;
      scratch.Read(m_layer);
      if (number >= 0 && number < kMaxPictures) {
        m_pictures[number] = scratch;
        m_pictureCount = std::max(m_pictureCount, number + 1);
      }
      break;
    }
    case IndexTag::Reserved:
      m_layer.ReadCount();
      m_layer.ReadCount();
      break;
    case IndexTag::UserData: {
      const int number = m_layer.ReadCount();
      if (number >= 0 && number < kMaxUserData)
        m_layer.ReadString(m_userData[number]);
      else
        m_layer.SkipBlob();
      break;
    }
    default:
      // An unknown entry cannot be skipped: its length is not known.
      return false;
    }
  }
}

void LQuillonStream::UpdatePlayableRange(bool clampEnd)
{
  const std::int32_t size = m_layer.GetSize();
  if (size >= m_fileEnd) {
    // Zero for both stands for "everything is there": ReadImage then applies no limit and
    // ReadFileHeader does not ask for more audio.
    m_availableLength = 0;
    m_playableLimit = 0;
    m_playableFraction = 1.0f;
    return;
  }
  // Takes the earliest time over all slots with entries, as playback can go no further than the
  // first slot to run out of data. With no entries it stays at INT64_MAX, which gives a fraction
  // of 1 and leaves the end time alone.
  std::int64_t limit = INT64_MAX;
  for (auto& list : m_slotLists) {
    if (list.GetSize() <= 0)
      continue;
    const LQuillonIndexEntry* e = list.FindByPosition(size);
    if (!e)
      e = &list[0];
    limit = std::min(limit, e->time);
  }
  m_availableLength = size;
  m_playableLimit = limit;
  if (limit <= m_startTime)
    m_playableFraction = 0.0f;
  else if (limit < m_endTime) // times come from the file: taken as doubles, a damaged range cannot overflow
    m_playableFraction = float((double(limit) - double(m_startTime)) / (double(m_endTime) - double(m_startTime)));
  else
    m_playableFraction = 1.0f;
  // Comes after the fraction, which needs the full range: start 0, end 10 s and limit 4 s give
  // 0.4, and only then does the end become 4 s.
  if (clampEnd && m_endTime > limit)
    m_endTime = limit;
}

bool LQuillonStream::ReadImage(std::int32_t slot, std::int64_t time, LDspImage& image)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  if (slot < 0 || slot >= kMaxSlots)
    return false;
  // A limit of 0 means none; otherwise the limit itself is already out of reach.
  if (m_playableLimit > 0 && time >= m_playableLimit)
    return false;
  const LQuillonIndexEntry* entry = m_slotLists[slot].FindByTime(time);
  if (!entry)
    return false;
  return ReadImageAtEntry(entry, image);
}

bool LQuillonStream::ReadImageAtEntry(const LQuillonIndexEntry* entry, LDspImage& image)
{
  if (!entry || !m_open)
    return false;
  // A damaged index entry must not move the reader outside the data.
  if (entry->position < 0 || entry->position >= m_layer.GetSize())
    return false;
  return ReadImageRecord(m_layer, m_codec, entry->position, image);
}

// Uses only the layer and codec it is given, and moves the layer's position. A tag it does not
// know yields a cleared image and still counts as success, so true does not promise an image with
// content.
bool LQuillonStream::ReadImageRecord(LArchiveCrypt& layer, const LDspImageCodec& codec, std::int32_t position,
                                     LDspImage& image)
{
  layer.Seek(position);
  if (layer.IsError())
    return false;
  const int tag = layer.ReadCount();
  switch (RecordTag(tag)) {
  case RecordTag::RawImage: {
    const std::int32_t n = read_int32_array(layer, reinterpret_cast<std::int32_t*>(image.Words()),
                                            LDspImage::kMaxWords, false);
    // The count comes from the file; clamping keeps it within the image's buffer, and a negative
    // one becomes 0.
    image.SetCount(std::clamp(n, 0, LDspImage::kMaxWords));
    break;
  }
  case RecordTag::CompressedImage: {
    LBitLArchive bits(&layer);
    image.Decompress(codec, bits);
    break;
  }
  default:
    image.Clear();
    break;
  }
  return !layer.IsError();
}

void LQuillonStream::SetTimeRange(std::int64_t start, std::int64_t end)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  m_startTime = start;
  m_endTime = end;
  m_timeRangeFixed = true;
}

bool LQuillonStream::SetBitmap(const LQuillonBitmap& picture, int number)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  // Picks the first picture without a file. When all are taken, number ends at kMaxPictures and
  // the range check below refuses it.
  if (number == -1) {
    number = 0;
    while (number < kMaxPictures && m_pictures[number].HasFile())
      ++number;
  }
  if (number < 0 || number >= kMaxPictures)
    return false;
  m_pictures[number] = picture;
  m_pictureCount = std::max(m_pictureCount, number + 1);
  return true;
}

bool LQuillonStream::SetUserData(int number, const XAString<char>& text)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  if (number < 0 || number >= kMaxUserData)
    return false;
  // An empty text removes the entry from the file, since WriteIndex leaves empty ones out.
  m_userData[number] = text;
  return true;
}

// Stops at the first list that refuses, with the lists before it already moved, so after false the
// positions no longer belong together.
bool LQuillonStream::RelocateIndex(std::int32_t delta, std::int32_t low, std::int32_t high)
{
  for (auto& list : m_slotLists) {
    if (!list.RelocatePositions(delta, low, high))
      return false;
  }
  return m_audioList.RelocatePositions(delta, low, high);
}

// Writes this stream's tables at the index position of target, which may be this stream or another
// one. That position must be set beforehand; the index end and file end are stored in target.
bool LQuillonStream::WriteIndex(LQuillonStream& target)
{
  LArchiveCrypt& out = target.m_layer;
  out.Seek(target.m_indexPosition);
  const bool compressed = m_codec.IsActive();
  if (compressed) {
    out.WriteCount(int(IndexTag::CodecTables));
    m_codec.Write(out);
  }
  int pictureNumber = 0;
  for (const auto& picture : m_pictures) {
    if (!picture.HasFile())
      continue;
    out.WriteCount(int(IndexTag::Bitmap));
    // Pictures are numbered anew without gaps: those at 0 and 2 are written as 0 and 1. User data
    // below keeps its own numbers.
    out.WriteCount(pictureNumber++);
    picture.Write(out);
  }
  for (int srv = 0; srv < kMaxServers; ++srv) {
    if (!m_paramTables[srv] || !m_presenceTables[srv])
      continue;
    for (int ch = 0; ch < LChannelParamsTable::kChannels; ++ch) {
      for (int subCh = 0; subCh < LChannelParamsTable::kSubChannels; ++subCh) {
        if (!m_presenceTables[srv][ch * LChannelParamsTable::kSubChannels + subCh])
          continue;
        out.WriteCount(int(IndexTag::ChannelParams));
        out.WriteCount(srv);
        out.WriteCount(ch);
        out.WriteCount(subCh);
        m_paramTables[srv]->Get(ch, subCh).Write(out, true);
      }
    }
  }
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    const LQuillonIndex& list = m_slotLists[slot];
    // A slot without entries is left out, and with it its server and its mark; a reader finds the
    // defaults there.
    if (list.GetSize() <= 0)
      continue;
    out.WriteCount(ImageListTag(compressed, m_slotEndsEmpty[slot]));
    out.WriteCount(m_slotServer[slot]);
    out.WriteCount(slot);
    if (compressed)
      list.Write(out, LQuillonIndex::kImageUnit);
    else
      list.WriteLong(out);
  }
  if (m_audioLength > 0) {
    out.WriteCount(int(IndexTag::AudioList));
    out.WriteCount(m_audioLength);
    m_audioList.Write(out, LQuillonIndex::kAudioUnit);
  }
  for (int i = 0; i < kMaxUserData; ++i) {
    if (m_userData[i].IsEmpty())
      continue;
    out.WriteCount(int(IndexTag::UserData));
    out.WriteCount(i);
    out.WriteString(m_userData[i]);
  }
  // ReadIndex stops only at this tag; without it, it would take whatever follows for further
  // entries.
  out.WriteCount(int(IndexTag::End));

  target.m_indexEnd = out.Tell();
  // An index behind the data pushes the file end outwards; one ahead of the data leaves the larger
  // end as it is.
  target.m_fileEnd = std::max(target.m_fileEnd, target.m_indexEnd);
  RewriteHeaders(target);
  // For this stream, the end of the index just written; a streamable rewrite seeks on anyway.
  out.Seek(target.m_indexEnd);
  return !out.IsError();
}

// Needs the index position and index end to be final. The layer's position is put back afterwards,
// so the caller can go on writing where it was.
void LQuillonStream::RewriteHeaders(LQuillonStream& target)
{
  LArchiveCrypt& out = target.m_layer;
  const int back = out.Tell();
  out.Seek(target.m_header1Position);
  WriteHeader1(out, target.m_indexPosition);
  out.Seek(target.m_header2Position);
  WriteHeader2(out, target);
  out.Seek(back);
}
