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
};

// Reads one block's payload as a change of state; false when it does not read as one, or would
// leave a slot whose positions are not in order, lie beyond the data or leave no room for the
// closing image (the notes end before it).
bool ParseBlock(LArchiveBase& in, int length, const LQuillonRecoveryNotes::State& state, Block& block)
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
        part.server < 0 || part.server >= LQuillonStream::kMaxServers || count < 0 || count > length / kEntryBytes)
      return false;
    seen[part.slot] = true;
    if (part.from < 0)
      return false;
    // A part that goes on from beyond the entries kept (a block between them was lost) follows
    // the last one kept.
    const std::vector<LQuillonRecoveryNotes::Entry>& kept = state.slots[part.slot].entries;
    const std::size_t before = std::min(std::size_t(part.from), kept.size());
    LQuillonRecoveryNotes::Entry previous { -1, INT64_MIN };
    if (before > 0)
      previous = kept[before - 1];
    part.entries.reserve(std::size_t(count));
    for (std::int32_t k = 0; k < count; ++k) {
      LQuillonRecoveryNotes::Entry entry;
      entry.position = in.ReadInt32();
      entry.time = in.ReadInt64();
      // Times are taken as the stream held them: a DSP whose clock stepped back a little has its
      // last entry replaced by an earlier time, and the show completed after Stop keeps that too.
      if (entry.position <= previous.position || entry.position >= block.dataEnd || entry.time < 0 ||
          entry.time >= LQuillonRecoveryNotes::kTimeLimit)
        return false;
      part.entries.push_back(entry);
      previous = entry;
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
  return !in.IsError();
}

void ApplyBlock(Block& block, LQuillonRecoveryNotes::State& state)
{
  state.startTime = block.startTime;
  state.endTime = block.endTime;
  state.dataEnd = block.dataEnd;
  for (SlotPart& part : block.slots) {
    LQuillonRecoveryNotes::Slot& slot = state.slots[part.slot];
    slot.server = part.server;
    // A part of no entries from the first on names the slot alone: the block that names a slot
    // may follow one that already holds its first entries.
    if (part.from == 0 && part.entries.empty())
      continue;
    slot.endsEmpty = part.endsEmpty;
    slot.entries.resize(std::min(std::size_t(part.from), slot.entries.size()));
    slot.entries.insert(slot.entries.end(), part.entries.begin(), part.entries.end());
  }
  for (ParamsPart& part : block.params) {
    state.params[part.srv] = std::move(part.records);
    state.hasParams[part.srv] = true;
  }
  state.keepDspTimes = (block.flags & LQuillonRecoveryNotes::kKeepsDspTimes) != 0;
}

// The bytes of the block at the start of the left bytes at when it is whole and sound, taken
// apart into block; 0 when it is not.
int SoundBlock(const char* at, int left, const LQuillonRecoveryNotes::State& state, Block& block)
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
  return ParseBlock(in, length, state, block) ? kBlockOverhead + length : 0;
}

} // namespace

bool LQuillonRecoveryNotes::Open(const char* path, std::int32_t intervalTicks)
{
  Close();
  m_path = path;
  m_intervalTicks = std::max<std::int32_t>(intervalTicks, 0);
  if (m_path.IsEmpty())
    return false;
  m_lastSyncTick = GetSysTicks();
  return OpenFile();
}

bool LQuillonRecoveryNotes::OpenFile()
{
  std::lock_guard<std::mutex> lock(m_fileLock);
  // Notes may lie beside the show, in a folder others write into: nothing is written through an
  // entry put there under their name.
  m_file = CreateFileA(m_path.CStr(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_PLAIN_FILE_ONLY,
                       nullptr);
  if (m_file == INVALID_HANDLE_VALUE)
    return Fail(Failure::OpenNotes, GetLastError());
  m_wholeBytes = 0;
  m_cutOff = false;
  return true;
}

bool LQuillonRecoveryNotes::Fail(Failure failure, std::uint32_t code)
{
  m_failure = failure;
  m_failureCode = code;
  m_lastSyncTick = GetSysTicks();
  return false;
}

void LQuillonRecoveryNotes::Close()
{
  std::lock_guard<std::mutex> lock(m_fileLock);
  if (m_file != INVALID_HANDLE_VALUE)
    CloseHandle(m_file);
  m_file = INVALID_HANDLE_VALUE;
  m_path.Clear();
  m_failure = Failure::None;
  m_failureCode = 0;
  m_wholeBytes = 0;
  m_cutOff = false;
  m_inFile = InFile();
  m_said = Said();
  m_synced = Synced();
  m_unsynced = false;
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

bool LQuillonRecoveryNotes::AppendBlock(const XAString<char>& block)
{
  if (m_file == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // A block that failed part way left bytes behind the last whole one; they go before the next,
  // which would otherwise follow them and never be read.
  LONG high = LONG(m_wholeBytes >> 32);
  if (SetFilePointer(m_file, LONG(std::uint32_t(m_wholeBytes)), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != ERROR_SUCCESS)
    return false;
  if (m_cutOff && !SetEndOfFile(m_file))
    return false;
  m_cutOff = true;
  const char* at = block.CStr();
  DWORD left = DWORD(block.Length());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(m_file, at, left, &written, nullptr))
      return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    at += written;
    left -= written;
  }
  m_cutOff = false;
  m_wholeBytes += block.Length();
  return true;
}

void LQuillonRecoveryNotes::NameSlot(int slot, int server)
{
  if (slot < 0 || slot >= LQuillonStream::kMaxSlots || server < 0 || server >= LQuillonStream::kMaxServers)
    return;
  std::lock_guard<std::mutex> lock(m_fileLock);
  // The state as the last block in the file leaves it, and the slot with its DSP, no entries
  // (the slot's first record is not yet with the system). A block that cannot be written leaves
  // the slot unnamed: the next Write names it with its entries, and says why when it cannot
  // either.
  LArchiveXString<XAString<char>> out(64);
  out.WriteInt64(m_inFile.startTime);
  out.WriteInt64(m_inFile.endTime);
  out.WriteInt32(m_inFile.dataEnd);
  out.WriteCount(1);
  out.WriteCount(slot);
  out.WriteCount(server);
  out.WriteBool(false);
  out.WriteInt32(0);
  out.WriteInt32(0);
  out.WriteCount(0);
  out.WriteCount(m_inFile.flags);
  const XAString<char> block = Frame(out.GetString());
  if (!block.IsEmpty())
    AppendBlock(block);
}

bool LQuillonRecoveryNotes::AppendChanges(LQuillonStream& stream)
{
  // A block that fails leaves the notes saying what they said before it.
  const Said before = m_said;
  std::int32_t from[LQuillonStream::kMaxSlots];
  int slotParts = 0;
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
    from[slot] = slot < stream.SlotsUsed() ? ChangedFrom(stream, slot) : -1;
    slotParts += from[slot] >= 0 ? 1 : 0;
  }
  // The tables are made into parts only when they may have changed.
  XAString<char> params[LQuillonStream::kMaxServers];
  bool paramsChanged = false;
  if (!m_said.paramsRead || stream.ParamChanges() != m_said.paramChanges) {
    for (int srv = 0; srv < LQuillonStream::kMaxServers; ++srv)
      params[srv] = ParamPart(stream, srv);
    m_said.paramsRead = true;
    m_said.paramChanges = stream.ParamChanges();
    paramsChanged = !std::equal(std::begin(params), std::end(params), std::begin(m_said.params));
  }
  const std::int32_t dataEnd = stream.Layer().Tell();
  const bool keepDspTimes = stream.KeepDspTimes();
  if (m_said.anyBlock && slotParts == 0 && !paramsChanged && stream.StartTime() == m_said.startTime &&
      stream.EndTime() == m_said.endTime && dataEnd == m_said.dataEnd && keepDspTimes == m_said.keepDspTimes)
    return true;
  m_said.anyBlock = true;
  m_said.startTime = stream.StartTime();
  m_said.endTime = stream.EndTime();
  m_said.dataEnd = dataEnd;
  m_said.keepDspTimes = keepDspTimes;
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
    paramParts += params[srv] != m_said.params[srv] ? 1 : 0;
  out.WriteCount(paramParts);
  for (int srv = 0; paramsChanged && srv < LQuillonStream::kMaxServers; ++srv) {
    if (params[srv] == m_said.params[srv])
      continue;
    out.WriteCount(srv);
    out.WriteRaw(params[srv].CStr(), params[srv].Length());
    m_said.params[srv] = params[srv];
  }
  const int flags = m_said.keepDspTimes ? kKeepsDspTimes : 0;
  out.WriteCount(flags);
  const XAString<char> block = Frame(out.GetString());
  std::lock_guard<std::mutex> lock(m_fileLock);
  if (block.IsEmpty())
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  if (block.IsEmpty() || !AppendBlock(block)) {
    m_said = before;
    return false;
  }
  m_inFile = { m_said.startTime, m_said.endTime, m_said.dataEnd, flags };
  m_unsynced = true;
  return true;
}

bool LQuillonRecoveryNotes::Write(LQuillonStream& stream)
{
  const std::uint32_t nowTick = GetSysTicks();
  // Tick readings wrap: their distance is a signed 32-bit difference.
  const std::int64_t sinceSyncTicks = std::abs(std::int64_t(std::int32_t(nowTick - m_lastSyncTick)));
  const bool intervalPassed = sinceSyncTicks >= m_intervalTicks;
  HANDLE show = INVALID_HANDLE_VALUE;
  {
    // Every turn the records reach the system, which keeps them however the program ends, notes
    // or none, and the block that names them follows before a delivery can add more.
    stream.Lock().Lock();
    LMutexLock guard(&stream.Lock());
    if (!stream.Layer().WriteOut())
      return Fail(Failure::WriteShow, GetLastError());
    if (m_path.IsEmpty())
      return false;
    // While failing, the next attempt waits for the interval, whatever is new.
    if (m_failure != Failure::None && !intervalPassed)
      return false;
    if (m_file == INVALID_HANDLE_VALUE && !OpenFile())
      return false;
    if (!AppendChanges(stream))
      return Fail(Failure::WriteNotes, GetLastError());
    show = stream.File().Handle();
  }
  // Synced at the first block, then once per interval while blocks come (an attempt while failing
  // comes only then). Outside the stream's lock: the deliveries go on while the disk catches up.
  // The data first, so that a block on the disk names records on the disk. Only the thread that
  // calls this closes the stream, or opens and closes the notes.
  if (m_unsynced && (intervalPassed || !m_synced.anyBlock)) {
    m_lastSyncTick = nowTick;
    if (!FlushFileBuffers(show))
      return Fail(Failure::SyncShow, GetLastError());
    if (!FlushFileBuffers(m_file))
      return Fail(Failure::WriteNotes, GetLastError());
    m_unsynced = false;
    m_synced = { true, m_said.endTime };
  }
  m_failure = Failure::None;
  m_failureCode = 0;
  return true;
}

bool LQuillonRecoveryNotes::Read(const char* path, State& state)
{
  state = State();
  if (!path || !*path)
    return false;
  // Only a plain file: no link followed, no FIFO waited on.
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_PLAIN_FILE_ONLY, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  const std::int64_t length = low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS
                                ? 0
                                : std::int64_t(std::uint64_t(high) << 32 | low);
  std::string notes(std::size_t(std::min<std::int64_t>(length, kMaxNotesBytes)), '\0');
  DWORD got = 0;
  const bool read = !notes.empty() && ReadFile(file, notes.data(), DWORD(notes.size()), &got, nullptr);
  CloseHandle(file);
  const int size = int(got);
  if (!read || size <= 0)
    return false;
  bool any = false;
  // Bytes that do not read as a sound block cost only the blocks they touch: the next sound
  // block, found by its magic, goes on, and the stretch of data the lost ones may have named
  // (from the data end the blocks before them said) goes into the gaps.
  bool damaged = false;
  std::int32_t damagedFrom = 0;
  const char* const bytes = notes.data();
  int at = 0;
  while (at < size) {
    Block block;
    const int taken = SoundBlock(bytes + at, size - at, state, block);
    if (taken > 0) {
      if (damaged && block.dataEnd > damagedFrom)
        state.gaps.push_back({ damagedFrom, block.dataEnd });
      damaged = false;
      ApplyBlock(block, state);
      any = true;
      at += taken;
      continue;
    }
    if (!damaged)
      damagedFrom = state.dataEnd;
    damaged = true;
    at = int(std::search(bytes + at + 1, bytes + size, std::begin(kMagic), std::end(kMagic)) - bytes);
  }
  return any;
}
