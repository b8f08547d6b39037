// Completing a recording whose program was killed: the show file it left has its records but
// neither index nor time range, and its layer's header still has the length it started with.
// Its records are placed by the recorder's own decisions (LQuillonRecordReplay), as the notes
// kept beside it (LQuillonRecoveryNotes) name them, and the rest where they can be placed beyond
// doubt. Where anything that reads is left out, however little, the file is not touched: the
// show of what could be placed is made in a new file from its records up to the last placed.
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
#include "showfile/LQuillonRecordReplay.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "showfile/LQuillonStream.h"
#include "system/archive/LArchiveXString.h"
#include "system/defines/XAFsName.h"
#include "system/fs/LTmpFile.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/NumberText.h"

namespace {

const char* const kTextNoImages = "No image of the recording can be read!";
const char* const kTextNotReadable = "It does not read as a recording";
const char* const kTextFromImagesAlone =
  "Its notes were missing or damaged: it was completed from its images alone, its DSPs numbered in order and "
  "without their channel parameters.";
// Where image channels began in the frames of another DSP's: the images alone do not tell one
// DSP's channels from DSPs kept on one clock.
const char* const kTextDspsInDoubt =
  "Its images do not tell one DSP's channels from DSPs on one clock: channels that began together are numbered as "
  "DSPs of their own.";
// How long the show of what could be placed is, against how long the recording went on (time
// codes), where its later images could not be placed beyond doubt.
const char* const kTextHolds =
  "It holds %s of the %s recorded: its images after that could not be placed beyond doubt.";
const char* const kTextNotMade = "Its images after %s could not be placed beyond doubt.";
// The same where the placing went as far as the records read, yet written data lies behind them.
const char* const kTextHoldsUnread = "It holds %s: behind that its file holds data that does not read as images.";
// Show time (time codes) whose images were left out of a show completed in place: behind the
// notes, or between two of their blocks.
const char* const kTextLeftOutFrom = "Its images from %s on were left out: they could not be placed beyond doubt.";
const char* const kTextLeftOutBetween =
  "Its images from %s to %s were left out: they could not be placed beyond doubt.";
// Where a DSP's clock was taken afresh while nothing in the file tells when its image arrived.
const char* const kTextMayBeEarly =
  "Its images from %s on may be placed too early: when they arrived is not in its file.";
// Where the block of the notes that held the channel parameters last was lost in both copies.
const char* const kTextParamsLost =
  "Some of its channel parameters were lost with its notes: those channels keep earlier or default ones.";
// A copy that found the file shorter than it was a moment before.
const char* const kTextShortCopy = "The recording ended before its records could be copied.";
// Why a file that is not known to be the one the recording was made into is not touched.
const char* const kTextDisagrees =
  "its work file's records do not agree with its notes (another file was put under its name): that file is not touched";
const char* const kTextNothingTells =
  "its work file is not known to be the file it was recorded into, and no notes are left to tell whether it holds "
  "the recording: that file is not touched";

// How far a record reaches at most: its tag and count and an image of the most words, with as
// much again for a compressed one.
constexpr std::int32_t kTornRecordBytes = 2 * (16 + LDspImage::kMaxWords * 4);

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
    if (!SeekTo(at))
      return false;
    while (at < stop) {
      const DWORD want = DWORD(std::min<std::int64_t>(stop - at, sizeof m_buffer));
      DWORD got = 0;
      if (!ReadFile(m_file, m_buffer, want, &got, nullptr) || got != want)
        return false;
      for (DWORD i = 0; i < got; i += DWORD(block)) {
        if (Blank(m_buffer + i))
          return false;
      }
      at += got;
    }
    return true;
  }

  // Whether a block behind begin was written that the record at begin, torn by a kill while it
  // was being written, cannot explain: one behind a block of zeros (a hole a power cut left), or
  // one from reached on (the record stopped reading before it: it is damaged, and records may
  // follow). A torn record reads on into the zeros behind what was written. Never further
  // than the largest record reaches. True where the file cannot be read.
  bool WrittenBehind(std::int32_t begin, std::int32_t reached)
  {
    constexpr std::int64_t block = kBlockCipherBlockBytes;
    std::int64_t at = LArchiveCrypt::kDataOffset + std::int64_t(begin) / block * block;
    const std::int64_t torn =
      LArchiveCrypt::kDataOffset +
      (std::min<std::int64_t>(reached, std::int64_t(begin) + kTornRecordBytes) + block - 1) / block * block;
    if (m_file == INVALID_HANDLE_VALUE || begin < 0)
      return true;
    SetLastError(ERROR_SUCCESS);
    DWORD high = 0;
    const DWORD low = GetFileSize(m_file, &high);
    if ((low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) || !SeekTo(at))
      return true;
    const std::int64_t size = std::int64_t(std::uint64_t(high) << 32 | low);
    bool zeros = false;
    while (at < size) {
      const DWORD want = DWORD(std::min<std::int64_t>(size - at, sizeof m_buffer) / block * block);
      DWORD got = 0;
      if (want == 0)
        return false; // a cut block at the end: the last of a torn record
      if (!ReadFile(m_file, m_buffer, want, &got, nullptr) || got != want)
        return true;
      for (DWORD i = 0; i < got; i += DWORD(block), at += block) {
        const bool written = !Blank(m_buffer + i);
        if (written && (zeros || at >= torn))
          return true;
        zeros = zeros || !written;
      }
    }
    return false;
  }

private:
  // Whether the cipher block at bytes is all zeros: never written.
  static bool Blank(const char* bytes)
  {
    return std::all_of(bytes, bytes + kBlockCipherBlockBytes, [](char c) { return c == 0; });
  }
  bool SeekTo(std::int64_t at)
  {
    SetLastError(ERROR_SUCCESS);
    LONG high = LONG(std::uint64_t(at) >> 32);
    return m_file != INVALID_HANDLE_VALUE &&
           (SetFilePointer(m_file, LONG(std::uint32_t(at)), &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER ||
            GetLastError() == 0);
  }

  HANDLE m_file;
  char m_buffer[65536];
};

// A length of show time as a time code without its leading blank.
XAString<char> LengthText(std::int64_t lengthUs)
{
  constexpr std::int64_t kFrameUs = 40000;
  return XAString<char>(timecode_text(std::int32_t(std::clamp<std::int64_t>(lengthUs / kFrameUs, 0, INT32_MAX))))
    .Trim(true, false);
}

// Whether the start of the file at path can be read now; false with the system's reason (none
// where it gave none) where it cannot (its disk or its rights away), which may pass.
bool PrefixReadable(const char* path, CError& reason)
{
  const HANDLE file =
    CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  char prefix[LArchiveCrypt::kDataOffset];
  DWORD got = 0;
  const bool readable = file != INVALID_HANDLE_VALUE && ReadFile(file, prefix, DWORD(sizeof prefix), &got, nullptr);
  reason = readable ? CError() : CError::FromLastSystemError();
  if (file != INVALID_HANDLE_VALUE)
    CloseHandle(file);
  return readable;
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
  // Its first record, written, or data behind where it does not read that may hold records: the
  // length says nothing, the room set aside ahead is zeros.
  AMem<LDspImage> image;
  if (!image.Alloc(1))
    return true;
  const std::int32_t end =
    VerifiedRecordEnd(stream.m_layer, stream.m_codec, stream.m_dataStart, stream.m_layer.GetSize(), *image);
  RawBlocks raw(path);
  return (end > 0 && raw.Written(stream.m_dataStart, end)) ||
         raw.WrittenBehind(stream.m_dataStart, end >= 0 ? end : stream.m_layer.Tell());
}

// The completion, with the notes as read and where the show of part of the file goes.
struct LQuillonStream::Recovery {
  // Gives the path of a new file for the show of part of the recording (empty: none is to be
  // made); an error where none can be had.
  using PartlyTarget = std::function<CError(XAString<char>& target)>;

  // intoNew: the file at path is not to be changed at all: the show goes into the partly target
  // also where everything is placed.
  static CError Complete(const char* path, const LQuillonRecoveryNotes::State& notes, RecoveryResult* result,
                         const PartlyTarget& partlyTarget, bool intoNew = false);
  // What the box says of a show that does not hold all as Stop would have; partly: the show
  // made of part of the recording (beside it, kept whole); paramsLost: the notes lost the last
  // block that held parameters.
  static XAString<char> Remarks(const LQuillonRecordReplay::Result& placed, bool partly, bool unreadBehind,
                                bool paramsLost);
  // Copies the raw bytes of the file at from up to rawEnd into a new file at to.
  static CError CopyStart(const char* from, const char* to, std::int64_t rawEnd);

  // Whether the file at path holds what the notes (null: none read) name where they name it: a
  // record begins at every position they name whose first bytes were written (one cut short by
  // the kill or a power cut still begins there), and kAgreeingRecords at least read whole (any
  // recording has a record where the notes name the first; a shorter one has nothing written
  // where they name the rest). A show finalised already (killed in its compress pass) agrees: its
  // records were placed anew. NotNow, with the reason, where the file cannot be read now.
  enum class Agreement { Agrees, Disagrees, NotNow };
  static constexpr int kAgreeingRecords = 2;
  static Agreement Agrees(const char* path, const LQuillonRecoveryNotes::State* notes, CError& reason);
};

LQuillonStream::Recovery::Agreement LQuillonStream::Recovery::Agrees(const char* path,
                                                                     const LQuillonRecoveryNotes::State* notes,
                                                                     CError& reason)
{
  reason = CError();
  {
    LQuillonStream whole;
    if (whole.Open(path))
      return Agreement::Agrees;
  }
  LQuillonStream s;
  s.m_lock.Lock();
  LMutexLock guard(&s.m_lock);
  if (!s.OpenUnfinished(path, false))
    return PrefixReadable(path, reason) ? Agreement::Disagrees : Agreement::NotNow;
  AMem<LDspImage> image;
  if (!image.Alloc(1)) {
    reason = CError::FromOutOfMemory();
    return Agreement::NotNow;
  }
  RawBlocks raw(path);
  const std::int32_t layerSize = s.m_layer.GetSize();
  int read = 0;
  for (int slot = 0; notes && slot < kMaxSlots; ++slot) {
    for (const LQuillonRecoveryNotes::Entry& entry : notes->slots[slot].entries) {
      const std::int32_t at = entry.position;
      if (read < kAgreeingRecords && at >= s.m_dataStart) {
        const std::int32_t end = VerifiedRecordEnd(s.m_layer, s.m_codec, at, layerSize, *image);
        read += end >= 0 && raw.Written(at, end) ? 1 : 0;
        s.m_layer.Error().Clear();
      }
      // The head of a record: its tag, and a raw image's count.
      s.m_layer.Seek(at);
      const RecordTag tag = RecordTag(s.m_layer.ReadCount());
      const int count = tag == RecordTag::RawImage ? s.m_layer.ReadCount() : 0;
      const bool head = !s.m_layer.IsError() && at >= s.m_dataStart &&
                        (tag == RecordTag::EmptyImage || tag == RecordTag::CompressedImage ||
                         (tag == RecordTag::RawImage && count >= 0 && count <= LDspImage::kMaxWords));
      const std::int32_t headEnd = std::max(s.m_layer.Tell(), at + 1);
      s.m_layer.Error().Clear();
      if (!head && raw.Written(at, headEnd))
        return Agreement::Disagrees;
    }
  }
  return read >= kAgreeingRecords ? Agreement::Agrees : Agreement::Disagrees;
}

XAString<char> LQuillonStream::Recovery::Remarks(const LQuillonRecordReplay::Result& placed, bool partly,
                                                 bool unreadBehind, bool paramsLost)
{
  XAString<char> text;
  auto add = [&text](const XAString<char>& sentence) { text = text.IsEmpty() ? sentence : text + "\n" + sentence; };
  auto at = [&placed](std::int64_t timeUs) { return LengthText(timeUs - placed.startTime); };
  if (placed.fromImagesAlone)
    add(kTextFromImagesAlone);
  else if (paramsLost)
    add(kTextParamsLost);
  if (placed.dspsInDoubt)
    add(kTextDspsInDoubt);
  if (unreadBehind) {
    add(XAString<char>::Format(kTextHoldsUnread, at(placed.endTime).CStr()));
  } else if (partly && placed.leftOut.size() == 1 && placed.leftOut.front().toEnd) {
    add(XAString<char>::Format(kTextHolds, at(placed.leftOut.front().fromUs).CStr(), at(placed.recordedEnd).CStr()));
  } else {
    for (const LQuillonRecordReplay::Stretch& stretch : placed.leftOut)
      add(stretch.toEnd ? XAString<char>::Format(kTextLeftOutFrom, at(stretch.fromUs).CStr())
                        : XAString<char>::Format(kTextLeftOutBetween, at(stretch.fromUs).CStr(), at(stretch.toUs).CStr()));
  }
  if (placed.earlyFromUs >= 0)
    add(XAString<char>::Format(kTextMayBeEarly, at(placed.earlyFromUs).CStr()));
  return text;
}

CError LQuillonStream::Recovery::CopyStart(const char* from, const char* to, std::int64_t rawEnd)
{
  const HANDLE source = CreateFileA(from, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (source == INVALID_HANDLE_VALUE)
    return CError::FromLastSystemError();
  const HANDLE target = CreateFileA(to, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target == INVALID_HANDLE_VALUE) {
    const CError error = CError::FromLastSystemError();
    CloseHandle(source);
    return error;
  }
  std::vector<char> buffer(static_cast<std::size_t>(kCopyBufferBytes));
  CError error;
  for (std::int64_t left = rawEnd; left > 0 && !error.IsError();) {
    const DWORD want = DWORD(std::min<std::int64_t>(left, kCopyBufferBytes));
    DWORD got = 0;
    DWORD written = 0;
    if (!ReadFile(source, buffer.data(), want, &got, nullptr) ||
        !WriteFile(target, buffer.data(), got, &written, nullptr) || written != got)
      error = CError::FromLastSystemError();
    else if (got != want)
      error = CError::FromText(kTextShortCopy);
    left -= got;
  }
  if (!error.IsError() && !FlushFileBuffers(target))
    error = CError::FromLastSystemError();
  CloseHandle(target);
  CloseHandle(source);
  return error;
}

CError LQuillonStream::Recovery::Complete(const char* path, const LQuillonRecoveryNotes::State& notes,
                                          RecoveryResult* result, const PartlyTarget& partlyTarget, bool intoNew)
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

  LQuillonStream s;
  s.m_lock.Lock();
  LMutexLock guard(&s.m_lock);

  if (!s.OpenUnfinished(path, false)) {
    // A file that cannot be read now may be read later (its disk or its rights back); one that
    // reads but not as a recording (its prefix or its layer's header damaged) never will.
    CError reason;
    if (!PrefixReadable(path, reason)) {
      *result = RecoveryResult::MayPass;
      return reason.IsError() ? reason : s.GetError();
    }
    *result = RecoveryResult::KeptAsItIs;
    return CError::FromText(XAString<char>(kTextNotReadable) + ": " + s.GetError().GetErrorText());
  }
  AMem<LDspImage> image;
  if (!image.Alloc(1)) {
    *result = RecoveryResult::MayPass;
    return CError::FromOutOfMemory();
  }
  // Each record counts where it reads back whole and was written, wherever a power cut left a
  // hole (the notes may reach the disk before records they name).
  RawBlocks raw(path);
  const std::int32_t layerSize = s.m_layer.GetSize();
  // How far the last record read reached, whether it read or not.
  std::int32_t reached = 0;
  LQuillonRecordReplay replay(
    [&s, &raw, layerSize, &reached](std::int32_t position, LDspImage& into) -> std::int32_t {
      const std::int32_t end =
        position >= s.m_dataStart ? VerifiedRecordEnd(s.m_layer, s.m_codec, position, layerSize, into) : -1;
      reached = end >= 0 ? end : s.m_layer.Tell();
      s.m_layer.Error().Clear();
      return end >= 0 && raw.Written(position, end) ? end : -1;
    },
    s.m_dataStart, *image);
  replay.Run(notes);
  s.Close(false);
  s.m_layer.Error().Clear();
  const LQuillonRecordReplay::Result& placed = replay.Placed();
  if (placed.images == 0) {
    *result = placed.LeftOut() ? RecoveryResult::KeptAsItIs : RecoveryResult::NoImage;
    return CError::FromText(placed.LeftOut() ? XAString<char>::Format(kTextNotMade, "0:00:00,00")
                                             : XAString<char>(kTextNoImages));
  }
  // Written data behind where the records stop reading, more than a record the kill tore leaves,
  // may hold records that the placing could not get to (behind a damaged record, or a hole a
  // power cut left where the notes name nothing further): the file is not cut there.
  const bool unreadBehind = !placed.LeftOut() && raw.WrittenBehind(placed.readEnd, reached);
  // Nothing that reads is dropped from the file: what a doubt leaves out, however little, is kept
  // whole beside the show (the notes name every record a kill leaves; only a stretch both their
  // copies lost is guessed).
  const bool partly = unreadBehind || placed.LeftOut();
  const XAString<char> remarks = Remarks(placed, partly, unreadBehind, notes.paramsLost);
  // The file ends with the last block of the data placed before anything is added behind it, so
  // that the finalised show holds no room and its length is that of its data and index, also
  // where the compress pass then fails (the disk still full, say).
  const std::int32_t dataEnd = placed.dataEnd;
  const std::int64_t rawEnd =
    LArchiveCrypt::kDataOffset + (std::int64_t(dataEnd) + kLayerBlockBytes - 1) / kLayerBlockBytes * kLayerBlockBytes;

  // Nothing left out is lost: the show of what was placed is made from the records up to the
  // last placed, the file staying as it was left.
  XAString<char> target(path);
  if (partly || intoNew) {
    *result = RecoveryResult::Partly;
    const CError noTarget = partlyTarget(target);
    if (noTarget.IsError()) {
      *result = RecoveryResult::MayPass;
      return noTarget;
    }
    if (target.IsEmpty()) {
      const std::int64_t wholeUntil = placed.LeftOut() ? placed.leftOut.front().fromUs : placed.endTime;
      return CError::FromText(XAString<char>::Format(kTextNotMade, LengthText(wholeUntil - placed.startTime).CStr()));
    }
    const CError copied = CopyStart(path, target.CStr(), rawEnd);
    if (copied.IsError()) {
      *result = RecoveryResult::MayPass;
      return copied;
    }
  }
  // From here on every failure is one of memory or of writing the file.
  *result = RecoveryResult::MayPass;

  // The lists and tables are built before the file is opened for update: where memory runs out,
  // the file stays as it was left.
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    const LQuillonRecordReplay::Slot& from = placed.slots[slot];
    if (from.entries.empty())
      continue;
    for (const LQuillonRecordReplay::Entry& entry : from.entries) {
      if (!s.m_slotLists[slot].Add(entry.position, entry.time))
        return CError::FromOutOfMemory();
    }
    s.m_slotServer[slot] = std::max(0, from.server);
    s.m_slotEndsEmpty[slot] = from.endsEmpty;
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

  if (!CutFile(target.CStr(), rawEnd))
    return CError::FromLastSystemError();

  // Finalised as Close finalises a recording: closing images and index behind the data, then the
  // compress pass (the writing flag).
  if (!s.OpenUnfinished(target.CStr(), true))
    return s.GetError();
  s.m_layer.Seek(dataEnd);
  s.m_created = true;
  s.m_writing = true;
  s.m_dataEnd = dataEnd;
  s.m_startTime = placed.startTime;
  s.m_endTime = placed.endTime;
  s.m_imageCount = placed.images;
  if (!s.Close(false))
    return s.GetError();
  if (!AdjustFileTimes(target.CStr()))
    return CError::FromText("Adjust times failed!");
  *result = partly                  ? RecoveryResult::Partly
            : placed.fromImagesAlone ? RecoveryResult::CompletedFromImages
                                     : RecoveryResult::Completed;
  if (partly)
    return CError::FromText(remarks);
  CError said;
  if (!remarks.IsEmpty())
    said.SetInfo(remarks);
  return said;
}

CError LQuillonStream::CompleteInterrupted(const char* path, const char* notesPath, const char* twinNotesPath,
                                          RecoveryResult* result, const char* partlyInto)
{
  // Notes that do not read leave the records alone to complete it by.
  LQuillonRecoveryNotes::State notes;
  LQuillonRecoveryNotes::Read(notesPath, twinNotesPath, notes);
  return Recovery::Complete(path, notes, result, [partlyInto](XAString<char>& target) {
    target = partlyInto ? partlyInto : "";
    return CError();
  });
}

LKilledRecording::Completion LQuillonStream::CompleteKilledRecording(const char* path, const char* notesPath,
                                                                     const char* twinNotesPath,
                                                                     LKilledRecording::CompletionResult& outcome)
{
  const bool showBeside = outcome.showBeside;
  const bool onlyIfAgrees = outcome.onlyIfAgrees;
  outcome = LKilledRecording::CompletionResult();
  outcome.showBeside = showBeside;
  outcome.onlyIfAgrees = onlyIfAgrees;
  LQuillonRecoveryNotes::State notes;
  const bool noted = LQuillonRecoveryNotes::Read(notesPath, twinNotesPath, notes);
  if (onlyIfAgrees) {
    CError why;
    switch (Recovery::Agrees(path, noted ? &notes : nullptr, why)) {
    case Recovery::Agreement::Agrees:
      break;
    case Recovery::Agreement::Disagrees:
      outcome.reason = noted ? kTextDisagrees : kTextNothingTells;
      return LKilledRecording::Completion::Disagrees;
    case Recovery::Agreement::NotNow:
      outcome.reason = why.GetErrorText();
      return LKilledRecording::Completion::Later;
    }
  }
  if (!HasRecords(path))
    return LKilledRecording::Completion::Nothing;
  // Where not everything can be placed, or the caller asks for it, the recording stays whole as
  // it was left, and the show of what can be placed is made beside it, in a work file of its own
  // that a killed start leaves to the next start's clean-up.
  LTmpFile show;
  RecoveryResult result = RecoveryResult::Completed;
  const CError said = Recovery::Complete(
    path, notes, &result,
    [&show, path](XAString<char>& target) {
      if (!show.CreateWork(XAFsName<char>(path).DirPart().CStr(), "nzq"))
        return CError::FromLastSystemError();
      target = show.CStr();
      return CError();
    },
    showBeside);
  switch (result) {
  case RecoveryResult::Completed:
  case RecoveryResult::CompletedFromImages:
    outcome.reason = said.GetAnyText();
    if (show.IsEmpty())
      return LKilledRecording::Completion::Completed;
    outcome.show = show;
    show.Detach();
    return LKilledRecording::Completion::Completed;
  case RecoveryResult::Partly:
    outcome.show = show;
    show.Detach();
    outcome.reason = said.GetErrorText();
    return LKilledRecording::Completion::Partly;
  case RecoveryResult::MayPass: {
    // Finalised before the failure (the file's times could not be set, say): whole all the same.
    LQuillonStream whole;
    if (whole.Open(path))
      return LKilledRecording::Completion::Completed;
    break;
  }
  case RecoveryResult::NoImage:
  case RecoveryResult::KeptAsItIs:
    // A record reads: the file is the user's to look at, as it was left.
    outcome.reason = said.GetErrorText();
    return LKilledRecording::Completion::AsItIs;
  }
  outcome.reason = said.GetErrorText();
  return LKilledRecording::Completion::Later;
}
