#include "showfile/LQuillonRecoveryNotes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/base/LastError.h"
#include "platform/fs/FileApi.h"
#include "system/archive/LArchiveXString.h"
#include "system/modules/Crc32.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/SysTime.h"

namespace {

// Bytes of an entry in a slot part: position and time.
constexpr int kEntryBytes = 4 + 8;
constexpr int kMagicBytes = int(sizeof LQuillonRecoveryNotes::kMagic);
constexpr int kBlockOverhead = kMagicBytes + 4 + 4;

// The server's parameter records as a part of the notes (its records: count, then each one).
XAString<char> ParamPart(const LQuillonStream& stream, int srv)
{
  const AMem<LChannelParamsTable>& table = stream.ParamsTable(srv);
  const AMem<bool>& presence = stream.PresenceTable(srv);
  if (!table || !presence)
    return {};
  LArchiveXString<XAString<char>> out(256);
  int count = 0;
  for (int i = 0; i < LQuillonStream::kPresenceCount; ++i)
    count += presence[i] ? 1 : 0;
  out.WriteCount(count);
  for (int ch = 0; ch < LChannelParamsTable::kChannels; ++ch) {
    for (int subCh = 0; subCh < LChannelParamsTable::kSubChannels; ++subCh) {
      if (!presence[ch * LChannelParamsTable::kSubChannels + subCh])
        continue;
      out.WriteCount(ch);
      out.WriteCount(subCh);
      table->Get(ch, subCh).Write(out, true);
    }
  }
  return out.GetString();
}

// One block as read: what it changes, taken apart before anything of it is applied.
struct SlotPart {
  int slot { 0 };
  int server { 0 };
  bool endsEmpty { false };
  std::int32_t from { 0 };
  std::vector<LQuillonRecoveryNotes::Entry> entries;
};
struct ParamsPart {
  int srv { 0 };
  std::vector<LQuillonRecoveryNotes::ParamRecord> records;
};
struct Block {
  std::int64_t startTime { 0 };
  std::int64_t endTime { 0 };
  std::int32_t dataEnd { 0 };
  std::vector<SlotPart> slots;
  std::vector<ParamsPart> params;
  int flags { 0 };
  // 0 where the block has none (notes of older runs).
  std::int32_t serial { 0 };
  std::int32_t paramsSerial { 0 };
};

// Reads one block's payload; false when it does not read as one, or a slot part's own entries
// are not in order, lie beyond the data or leave no room for the closing image.
bool ParseBlock(LArchiveBase& in, int length, Block& block)
{
  block.startTime = in.ReadInt64();
  block.endTime = in.ReadInt64();
  block.dataEnd = in.ReadInt32();
  const int slotParts = in.ReadCount();
  if (in.IsError() || slotParts < 0 || slotParts > LQuillonStream::kMaxSlots)
    return false;
  bool seen[LQuillonStream::kMaxSlots] {};
  for (int i = 0; i < slotParts; ++i) {
    SlotPart part;
    part.slot = in.ReadCount();
    part.server = in.ReadCount();
    part.endsEmpty = in.ReadBool();
    part.from = in.ReadInt32();
    const std::int32_t count = in.ReadInt32();
    if (in.IsError() || part.slot < 0 || part.slot >= LQuillonStream::kMaxSlots || seen[part.slot] ||
        part.server < 0 || part.server >= LQuillonStream::kMaxServers || count < 0 || count > length / kEntryBytes ||
        part.from < 0)
      return false;
    seen[part.slot] = true;
    part.entries.reserve(std::size_t(count));
    for (std::int32_t k = 0; k < count; ++k) {
      LQuillonRecoveryNotes::Entry entry;
      entry.position = in.ReadInt32();
      entry.time = in.ReadInt64();
      // Times are taken as the stream held them: a DSP whose clock stepped back a little has its
      // last entry replaced by an earlier time, and the show completed after Stop keeps that too.
      if (entry.position < 0 || (k > 0 && entry.position <= part.entries.back().position) ||
          entry.position >= block.dataEnd || entry.time < 0 || entry.time >= LQuillonRecoveryNotes::kTimeLimit)
        return false;
      part.entries.push_back(entry);
    }
    block.slots.push_back(std::move(part));
  }
  const int paramParts = in.ReadCount();
  if (in.IsError() || paramParts < 0 || paramParts > LQuillonStream::kMaxServers)
    return false;
  for (int i = 0; i < paramParts; ++i) {
    ParamsPart part;
    part.srv = in.ReadCount();
    const int count = in.ReadCount();
    if (in.IsError() || part.srv < 0 || part.srv >= LQuillonStream::kMaxServers || count < 0 ||
        count > LQuillonStream::kPresenceCount)
      return false;
    for (int k = 0; k < count; ++k) {
      LQuillonRecoveryNotes::ParamRecord record;
      record.ch = in.ReadCount();
      record.subCh = in.ReadCount();
      record.params.Read(in);
      if (in.IsError() || record.ch < 0 || record.ch >= LChannelParamsTable::kChannels || record.subCh < 0 ||
          record.subCh >= LChannelParamsTable::kSubChannels)
        return false;
      part.records.push_back(record);
    }
    block.params.push_back(std::move(part));
  }
  if (!in.IsError() && in.Tell() < length)
    block.flags = in.ReadCount();
  if (!in.IsError() && in.Tell() < length) {
    block.serial = in.ReadInt32();
    block.paramsSerial = in.ReadInt32();
    if (block.serial <= 0 || block.paramsSerial < 0 || block.paramsSerial > block.serial)
      return false;
  }
  return !in.IsError();
}

// Whether each slot part goes on after the entries the state keeps before it: its first
// position beyond the last kept (a part that goes on from beyond the entries kept, a block
// between them being lost, follows the last one kept).
bool Fits(const Block& block, const LQuillonRecoveryNotes::State& state)
{
  for (const SlotPart& part : block.slots) {
    const std::vector<LQuillonRecoveryNotes::Entry>& kept = state.slots[part.slot].entries;
    const std::size_t before = std::min(std::size_t(part.from), kept.size());
    if (before > 0 && !part.entries.empty() && part.entries.front().position <= kept[before - 1].position)
      return false;
  }
  return true;
}

void ApplyBlock(Block& block, LQuillonRecoveryNotes::State& state)
{
  state.startTime = block.startTime;
  state.endTime = block.endTime;
  state.dataEnd = block.dataEnd;
  for (SlotPart& part : block.slots) {
    LQuillonRecoveryNotes::Slot& slot = state.slots[part.slot];
    slot.server = part.server;
    // A part of no entries from the first on names the slot alone (older notes named a slot so,
    // maybe behind a block that held its first entries).
    if (part.from == 0 && part.entries.empty())
      continue;
    slot.endsEmpty = part.endsEmpty;
    slot.entries.resize(std::min(std::size_t(part.from), slot.entries.size()));
    slot.entries.insert(slot.entries.end(), part.entries.begin(), part.entries.end());
  }
  // A block with serials that holds parameters holds those of every DSP that has any.
  if (block.serial > 0 && !block.params.empty()) {
    for (int srv = 0; srv < LQuillonStream::kMaxServers; ++srv) {
      state.params[srv].clear();
      state.hasParams[srv] = false;
    }
  }
  for (ParamsPart& part : block.params) {
    state.params[part.srv] = std::move(part.records);
    state.hasParams[part.srv] = true;
  }
  state.keepDspTimes = (block.flags & LQuillonRecoveryNotes::kKeepsDspTimes) != 0;
}

// The block at the start of the left bytes at when it is whole and sound, taken apart into
// block: its bytes, 0 when it is not.
int SoundBlock(const char* at, int left, Block& block)
{
  if (left < kBlockOverhead || std::memcmp(at, LQuillonRecoveryNotes::kMagic, kMagicBytes) != 0)
    return 0;
  LArchiveXString<XAString<char>> head(at + kMagicBytes, 4, false);
  const std::int32_t length = head.ReadInt32();
  if (length < 0 || length > left - kBlockOverhead)
    return 0;
  const char* payload = at + kMagicBytes + 4;
  LArchiveXString<XAString<char>> tail(payload + length, 4, false);
  if (std::uint32_t(tail.ReadInt32()) != crc32_calc(payload, length))
    return 0;
  LArchiveXString<XAString<char>> in(payload, length, false);
  return ParseBlock(in, length, block) ? kBlockOverhead + length : 0;
}

// One copy of the notes as read: its bytes, and where its sound blocks lie, in its order.
struct ReadCopy {
  std::string bytes;
  struct Found {
    int at { 0 };
    int size { 0 };
    std::int32_t serial { 0 };
    // Bytes that are no sound block lie before it.
    bool damageBefore { false };
  };
  std::vector<Found> found;

  // Reads the copy at path (a plain file only: no link followed, no FIFO waited on) and finds
  // its sound blocks: bytes that are none cost only the blocks they touch, the next sound block
  // being found by its magic.
  void Load(const char* path)
  {
    if (!path || !*path)
      return;
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_PLAIN_FILE_ONLY, nullptr);
    if (file == INVALID_HANDLE_VALUE)
      return;
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    const std::int64_t length = low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS
                                  ? 0
                                  : std::int64_t(std::uint64_t(high) << 32 | low);
    bytes.assign(std::size_t(std::min<std::int64_t>(length, LQuillonRecoveryNotes::kMaxNotesBytes)), '\0');
    DWORD got = 0;
    if (bytes.empty() || !ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr))
      got = 0;
    CloseHandle(file);
    bytes.resize(got);
    const char* const all = bytes.data();
    const int size = int(bytes.size());
    bool damaged = false;
    for (int at = 0; at < size;) {
      Block block;
      const int taken = SoundBlock(all + at, size - at, block);
      if (taken > 0) {
        found.push_back({ at, taken, block.serial, damaged });
        damaged = false;
        at += taken;
        continue;
      }
      damaged = true;
      at = int(std::search(all + at + 1, all + size, std::begin(LQuillonRecoveryNotes::kMagic),
                           std::end(LQuillonRecoveryNotes::kMagic)) -
               all);
    }
  }
  // The block found, taken apart again.
  void Take(const Found& where, Block& block) const { SoundBlock(bytes.data() + where.at, where.size, block); }
};

// Applies the blocks of one copy of notes without serials in their order; one that does not fit
// what the blocks before it kept counts as damaged.
bool ReadInOrder(const ReadCopy& copy, LQuillonRecoveryNotes::State& state)
{
  bool any = false;
  bool damaged = false;
  std::int32_t damagedFrom = 0;
  for (const ReadCopy::Found& found : copy.found) {
    if (found.damageBefore && !damaged) {
      damaged = true;
      damagedFrom = state.dataEnd;
    }
    Block block;
    copy.Take(found, block);
    if (!Fits(block, state)) {
      if (!damaged)
        damagedFrom = state.dataEnd;
      damaged = true;
      continue;
    }
    if (damaged && block.dataEnd > damagedFrom)
      state.gaps.push_back({ damagedFrom, block.dataEnd });
    damaged = false;
    ApplyBlock(block, state);
    any = true;
  }
  return any;
}

// Applies the blocks of the copies by their serials, each from the first copy that holds it
// sound and fitting what the blocks before it kept.
bool ReadBySerial(const ReadCopy (&copies)[2], LQuillonRecoveryNotes::State& state)
{
  // Per serial, where each copy holds it (the first of a serial a copy holds twice).
  struct At {
    std::int32_t serial;
    int copy;
    std::size_t index;
  };
  std::vector<At> all;
  for (int c = 0; c < 2; ++c)
    for (std::size_t i = 0; i < copies[c].found.size(); ++i)
      if (copies[c].found[i].serial > 0)
        all.push_back({ copies[c].found[i].serial, c, i });
  std::stable_sort(all.begin(), all.end(), [](const At& a, const At& b) {
    return a.serial != b.serial ? a.serial < b.serial : a.copy < b.copy;
  });
  bool any = false;
  bool lost = false;
  std::int32_t lostFrom = 0;
  // Widened: the serial behind the largest is one past the range.
  std::int64_t next = 1;
  std::int32_t paramsSerial = 0;
  std::int32_t paramsTaken = 0;
  auto lose = [&] {
    if (!lost)
      lostFrom = state.dataEnd;
    lost = true;
  };
  for (std::size_t i = 0; i < all.size();) {
    const std::int32_t serial = all[i].serial;
    if (serial != next)
      lose(); // the serials between are in neither copy
    next = std::int64_t(serial) + 1;
    bool taken = false;
    for (; i < all.size() && all[i].serial == serial; ++i) {
      if (taken)
        continue;
      Block block;
      copies[all[i].copy].Take(copies[all[i].copy].found[all[i].index], block);
      if (!Fits(block, state))
        continue;
      if (lost && block.dataEnd > lostFrom)
        state.gaps.push_back({ lostFrom, block.dataEnd });
      lost = false;
      if (!block.params.empty())
        paramsTaken = serial;
      paramsSerial = block.paramsSerial;
      ApplyBlock(block, state);
      any = true;
      taken = true;
    }
    if (!taken)
      lose();
  }
  state.paramsLost = paramsSerial > paramsTaken;
  return any;
}

} // namespace

bool LQuillonRecoveryNotes::Passed(std::uint32_t sinceTick, std::uint32_t nowTick) const
{
  // Tick readings wrap: their distance is a signed 32-bit difference.
  return std::abs(std::int64_t(std::int32_t(nowTick - sinceTick))) >= m_intervalTicks;
}

bool LQuillonRecoveryNotes::Open(const char* path, const char* twinPath, std::int32_t intervalTicks)
{
  Close();
  std::lock_guard<std::mutex> lock(m_fileLock);
  m_copies[0].path = path ? path : "";
  m_copies[1].path = twinPath ? twinPath : "";
  m_intervalTicks = std::max<std::int32_t>(intervalTicks, 0);
  const std::uint32_t nowTick = GetSysTicks();
  m_lastSyncTick = nowTick;
  bool any = false;
  bool opened = false;
  for (Copy& copy : m_copies) {
    if (copy.path.IsEmpty())
      continue;
    any = true;
    if (OpenCopy(copy))
      opened = true;
    else
      CopyFailed(copy, Failure::OpenNotes, nowTick);
  }
  if (any)
    SetFailure();
  return opened;
}

bool LQuillonRecoveryNotes::OpenCopy(Copy& copy)
{
  // Notes may lie beside the show, in a folder others write into: nothing is written through an
  // entry put there under their name.
  copy.file = CreateFileA(copy.path.CStr(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_PLAIN_FILE_ONLY, nullptr);
  if (copy.file == INVALID_HANDLE_VALUE)
    return false;
  copy.wholeBytes = 0;
  copy.cutOff = false;
  return true;
}

void LQuillonRecoveryNotes::CopyFailed(Copy& copy, Failure failure, std::uint32_t nowTick)
{
  copy.failing = true;
  copy.failure = failure;
  copy.code = GetLastError();
  copy.failTick = nowTick;
}

bool LQuillonRecoveryNotes::AnyUpToDate() const
{
  return std::any_of(std::begin(m_copies), std::end(m_copies),
                     [](const Copy& copy) { return copy.file != INVALID_HANDLE_VALUE && !copy.failing; });
}

void LQuillonRecoveryNotes::SetFailure()
{
  m_failurePath.Clear();
  m_failure = m_showFailure;
  m_failureCode = m_showFailure == Failure::None ? 0 : m_showFailureCode;
  if (AnyUpToDate())
    return;
  // Neither copy is up to date, which says so first: the first that has a path says why.
  for (const Copy& copy : m_copies) {
    if (copy.path.IsEmpty())
      continue;
    m_failure = copy.failing ? copy.failure : Failure::WriteNotes;
    m_failureCode = copy.failing ? copy.code : 0;
    m_failurePath = copy.path;
    break;
  }
}

void LQuillonRecoveryNotes::Close()
{
  std::lock_guard<std::mutex> lock(m_fileLock);
  for (Copy& copy : m_copies) {
    if (copy.file != INVALID_HANDLE_VALUE)
      CloseHandle(copy.file);
    copy = Copy();
  }
  m_failure = m_showFailure = Failure::None;
  m_failureCode = m_showFailureCode = 0;
  m_failurePath.Clear();
  m_said = Said();
  m_covered = 0;
  m_synced = Synced();
}

std::int32_t LQuillonRecoveryNotes::ChangedFrom(LQuillonStream& stream, int slot) const
{
  const LQuillonIndex& list = stream.SlotList(slot);
  const std::int32_t size = list.GetSize();
  if (size == 0)
    return -1;
  const WrittenSlot& written = m_said.slots[slot];
  std::int32_t from = std::min(written.count, size);
  // The last entry written may have been replaced since (an image of the same or an earlier
  // time): it is written again.
  if (from > 0 && (list[from - 1].position != written.last.position || list[from - 1].time != written.last.time))
    --from;
  if (from == size && std::max(0, stream.SlotServer(slot)) == written.server &&
      stream.SlotEndsWithEmpty(slot) == written.endsEmpty)
    return -1;
  return from;
}

XAString<char> LQuillonRecoveryNotes::Frame(const XAString<char>& payload)
{
  LArchiveXString<XAString<char>> block(payload.Length() + kBlockOverhead);
  block.WriteRaw(kMagic, int(sizeof kMagic));
  block.WriteInt32(payload.Length());
  block.WriteRaw(payload.CStr(), payload.Length());
  block.WriteInt32(std::int32_t(crc32_calc(payload.CStr(), payload.Length())));
  return block.IsError() ? XAString<char>() : block.GetString();
}

bool LQuillonRecoveryNotes::AppendBlock(Copy& copy, const XAString<char>& block)
{
  if (copy.file == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // A block that failed part way left bytes behind the last whole one; they go before the next,
  // which would otherwise follow them and never be read.
  LONG high = LONG(copy.wholeBytes >> 32);
  if (SetFilePointer(copy.file, LONG(std::uint32_t(copy.wholeBytes)), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != ERROR_SUCCESS)
    return false;
  if (copy.cutOff && !SetEndOfFile(copy.file))
    return false;
  copy.cutOff = true;
  const char* at = block.CStr();
  DWORD left = DWORD(block.Length());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(copy.file, at, left, &written, nullptr))
      return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    at += written;
    left -= written;
  }
  copy.cutOff = false;
  copy.wholeBytes += block.Length();
  ++copy.blocks;
  return true;
}

bool LQuillonRecoveryNotes::AppendChanges(LQuillonStream& stream, std::int32_t dataEnd, std::uint32_t nowTick,
                                          bool retry)
{
  // A block that no copy takes leaves the notes saying what they said before it.
  const Said before = m_said;
  std::int32_t from[LQuillonStream::kMaxSlots];
  int slotParts = 0;
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
    from[slot] = slot < stream.SlotsUsed() ? ChangedFrom(stream, slot) : -1;
    slotParts += from[slot] >= 0 ? 1 : 0;
  }
  // The tables are made into parts only when they may have changed; where one has, every
  // server's part goes into the block.
  XAString<char> params[LQuillonStream::kMaxServers];
  bool paramsChanged = false;
  if (!m_said.paramsRead || stream.ParamChanges() != m_said.paramChanges) {
    for (int srv = 0; srv < LQuillonStream::kMaxServers; ++srv)
      params[srv] = ParamPart(stream, srv);
    m_said.paramsRead = true;
    m_said.paramChanges = stream.ParamChanges();
    paramsChanged = !std::equal(std::begin(params), std::end(params), std::begin(m_said.params));
  }
  const bool keepDspTimes = stream.KeepDspTimes();
  if (m_said.anyBlock && slotParts == 0 && !paramsChanged && stream.StartTime() == m_said.startTime &&
      stream.EndTime() == m_said.endTime && dataEnd == m_said.dataEnd && keepDspTimes == m_said.keepDspTimes)
    return true;
  m_said.anyBlock = true;
  m_said.startTime = stream.StartTime();
  m_said.endTime = stream.EndTime();
  m_said.dataEnd = dataEnd;
  m_said.keepDspTimes = keepDspTimes;
  ++m_said.serial;
  LArchiveXString<XAString<char>> out(4096);
  out.WriteInt64(m_said.startTime);
  out.WriteInt64(m_said.endTime);
  out.WriteInt32(m_said.dataEnd);
  out.WriteCount(slotParts);
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
    if (from[slot] < 0)
      continue;
    const LQuillonIndex& list = stream.SlotList(slot);
    const std::int32_t size = list.GetSize();
    WrittenSlot& written = m_said.slots[slot];
    written.count = size;
    written.last = { list[size - 1].position, list[size - 1].time };
    written.server = std::max(0, stream.SlotServer(slot));
    written.endsEmpty = stream.SlotEndsWithEmpty(slot);
    out.WriteCount(slot);
    out.WriteCount(written.server);
    out.WriteBool(written.endsEmpty);
    out.WriteInt32(from[slot]);
    out.WriteInt32(size - from[slot]);
    for (std::int32_t i = from[slot]; i < size; ++i) {
      out.WriteInt32(list[i].position);
      out.WriteInt64(list[i].time);
    }
  }
  int paramParts = 0;
  for (int srv = 0; paramsChanged && srv < LQuillonStream::kMaxServers; ++srv)
    paramParts += params[srv].IsEmpty() ? 0 : 1;
  out.WriteCount(paramParts);
  for (int srv = 0; paramsChanged && srv < LQuillonStream::kMaxServers; ++srv) {
    m_said.params[srv] = params[srv];
    if (params[srv].IsEmpty())
      continue;
    out.WriteCount(srv);
    out.WriteRaw(params[srv].CStr(), params[srv].Length());
  }
  if (paramParts > 0)
    m_said.paramsSerial = m_said.serial;
  out.WriteCount(m_said.keepDspTimes ? kKeepsDspTimes : 0);
  out.WriteInt32(m_said.serial);
  out.WriteInt32(m_said.paramsSerial);
  const XAString<char> block = Frame(out.GetString());
  bool taken = false;
  for (Copy& copy : m_copies) {
    if (copy.file == INVALID_HANDLE_VALUE || (copy.failing && (!retry || !Passed(copy.failTick, nowTick))))
      continue;
    if (block.IsEmpty())
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    if (block.IsEmpty() || !AppendBlock(copy, block)) {
      CopyFailed(copy, Failure::WriteNotes, nowTick);
      continue;
    }
    copy.failing = false;
    taken = true;
  }
  if (!taken) {
    m_said = before;
    return false;
  }
  m_covered = dataEnd;
  return true;
}

void LQuillonRecoveryNotes::Ahead(LQuillonStream& stream, std::int64_t handedEnd)
{
  std::lock_guard<std::mutex> lock(m_fileLock);
  // Whatever the show's own write or sync did, a copy that is up to date takes the block.
  if (handedEnd <= m_covered || !AnyUpToDate())
    return;
  const std::uint32_t nowTick = GetSysTicks();
  // The records about to go are named already where no entry changed since the last block: a
  // record's entry comes before its bytes, and every one to come starts behind the data handed.
  // A block's data end lies beyond every entry (the record whose bytes fill the buffer may begin
  // behind the data handed).
  bool changed = false;
  std::int64_t dataEnd = handedEnd;
  for (int slot = 0; slot < stream.SlotsUsed() && slot < LQuillonStream::kMaxSlots; ++slot) {
    changed = changed || ChangedFrom(stream, slot) >= 0;
    const LQuillonIndex& list = stream.SlotList(slot);
    if (list.GetSize() > 0)
      dataEnd = std::max<std::int64_t>(dataEnd, std::int64_t(list[list.GetSize() - 1].position) + 1);
  }
  if (!changed) {
    m_covered = handedEnd;
    return;
  }
  AppendChanges(stream, std::int32_t(std::min<std::int64_t>(dataEnd, INT32_MAX)), nowTick, false);
}

bool LQuillonRecoveryNotes::Write(LQuillonStream& stream)
{
  const std::uint32_t nowTick = GetSysTicks();
  const bool intervalPassed = Passed(m_lastSyncTick, nowTick);
  const bool withNotes = !m_copies[0].path.IsEmpty() || !m_copies[1].path.IsEmpty();
  HANDLE show = INVALID_HANDLE_VALUE;
  // Per copy, the handle to sync and the blocks it holds then.
  HANDLE toSync[kCopies] { INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE };
  std::uint64_t blocksToSync[kCopies] {};
  std::int64_t endToSync = 0;
  {
    // The block that names the turn's records comes before they go to the system, which keeps
    // them however the program ends, notes or none; a delivery may add more only after both.
    // Only the copies' own failures hold a block back (each copy is tried again once its
    // interval has passed): the show's failing write or sync never does.
    stream.Lock().Lock();
    LMutexLock guard(&stream.Lock());
    {
      std::lock_guard<std::mutex> lock(m_fileLock);
      if (withNotes) {
        for (Copy& copy : m_copies) {
          if (!copy.path.IsEmpty() && copy.file == INVALID_HANDLE_VALUE && Passed(copy.failTick, nowTick) &&
              !OpenCopy(copy))
            CopyFailed(copy, Failure::OpenNotes, nowTick);
        }
        AppendChanges(stream, stream.Layer().Tell(), nowTick, true);
        if (AnyUpToDate())
          m_covered = std::max<std::int64_t>(m_covered, stream.Layer().Tell());
      }
      for (int c = 0; c < kCopies; ++c) {
        const Copy& copy = m_copies[c];
        if (copy.file != INVALID_HANDLE_VALUE && !copy.failing && copy.blocks != copy.syncedBlocks) {
          toSync[c] = copy.file;
          blocksToSync[c] = copy.blocks;
        }
      }
      endToSync = m_said.endTime;
    }
    if (!stream.Layer().WriteOut()) {
      m_showFailure = Failure::WriteShow;
      m_showFailureCode = GetLastError();
      std::lock_guard<std::mutex> lock(m_fileLock);
      SetFailure();
      return false;
    }
    if (m_showFailure == Failure::WriteShow)
      m_showFailure = Failure::None;
    show = stream.File().Handle();
  }
  if (!withNotes)
    return false;
  // Synced at the first block, then once per interval while blocks come. Outside the stream's
  // lock: the deliveries go on while the disk catches up. The notes first: a power cut may keep
  // a record they name from the disk (it is then absent), never one they do not name. Only the
  // thread that calls this closes the stream, or opens and closes the notes.
  const bool unsynced = toSync[0] != INVALID_HANDLE_VALUE || toSync[1] != INVALID_HANDLE_VALUE;
  if (unsynced && (intervalPassed || !m_synced.anyBlock)) {
    m_lastSyncTick = nowTick;
    bool synced[kCopies] {};
    std::uint32_t codes[kCopies] {};
    for (int c = 0; c < kCopies; ++c) {
      if (toSync[c] == INVALID_HANDLE_VALUE)
        continue;
      synced[c] = FlushFileBuffers(toSync[c]) != FALSE;
      codes[c] = synced[c] ? 0 : GetLastError();
    }
    bool showSynced = false;
    if (synced[0] || synced[1]) {
      showSynced = FlushFileBuffers(show) != FALSE;
      if (showSynced) {
        m_synced = { true, endToSync };
        m_showFailure = Failure::None;
      } else {
        m_showFailure = Failure::SyncShow;
        m_showFailureCode = GetLastError();
      }
    }
    // A copy counts as synced only with the show: after a failed sync of the show both are tried
    // again.
    std::lock_guard<std::mutex> lock(m_fileLock);
    for (int c = 0; c < kCopies; ++c) {
      if (synced[c] && showSynced) {
        m_copies[c].syncedBlocks = blocksToSync[c];
      } else if (toSync[c] != INVALID_HANDLE_VALUE && !synced[c]) {
        SetLastError(codes[c]);
        CopyFailed(m_copies[c], Failure::WriteNotes, nowTick);
      }
    }
  }
  std::lock_guard<std::mutex> lock(m_fileLock);
  SetFailure();
  return m_failure == Failure::None;
}

bool LQuillonRecoveryNotes::Read(const char* path, const char* twinPath, State& state)
{
  state = State();
  ReadCopy copies[2];
  copies[0].Load(path);
  copies[1].Load(twinPath);
  const bool bySerial = std::any_of(std::begin(copies), std::end(copies), [](const ReadCopy& copy) {
    return std::any_of(copy.found.begin(), copy.found.end(), [](const ReadCopy::Found& f) { return f.serial > 0; });
  });
  if (bySerial)
    return ReadBySerial(copies, state);
  // Notes of older runs: one copy.
  return ReadInOrder(copies[0].found.empty() ? copies[1] : copies[0], state);
}
