#include "showfile/LQuillonRecoveryNotes.h"

#include <algorithm>
#include <cstring>

#include "system/archive/LArchiveXString.h"
#include "system/modules/Crc32.h"
#include "system/modules/LMutexLock.h"

namespace {

// Bytes of an entry in a slot part: position and time.
constexpr int kEntryBytes = 4 + 8;
constexpr int kBlockOverhead = int(sizeof LQuillonRecoveryNotes::kMagic) + 4 + 4;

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

// Applies one block's payload; false when it does not read as one (the notes end before it).
bool ApplyPayload(LArchiveBase& in, int length, LQuillonRecoveryNotes::State& state)
{
  LQuillonRecoveryNotes::State next = state;
  next.startTime = in.ReadInt64();
  next.endTime = in.ReadInt64();
  next.dataEnd = in.ReadInt32();
  const int slotParts = in.ReadCount();
  if (in.IsError() || slotParts < 0 || slotParts > LQuillonStream::kMaxSlots)
    return false;
  for (int part = 0; part < slotParts; ++part) {
    const int slot = in.ReadCount();
    const int server = in.ReadCount();
    const bool endsEmpty = in.ReadBool();
    const std::int32_t from = in.ReadInt32();
    const std::int32_t count = in.ReadInt32();
    if (in.IsError() || slot < 0 || slot >= LQuillonStream::kMaxSlots || server < 0 ||
        server >= LQuillonStream::kMaxServers || count < 0 || count > length / kEntryBytes)
      return false;
    LQuillonRecoveryNotes::Slot& s = next.slots[slot];
    if (from < 0 || std::size_t(from) > s.entries.size())
      return false;
    s.server = server;
    s.endsEmpty = endsEmpty;
    s.entries.resize(std::size_t(from));
    for (std::int32_t i = 0; i < count; ++i) {
      LQuillonRecoveryNotes::Entry entry;
      entry.position = in.ReadInt32();
      entry.time = in.ReadInt64();
      s.entries.push_back(entry);
    }
  }
  const int paramParts = in.ReadCount();
  if (in.IsError() || paramParts < 0 || paramParts > LQuillonStream::kMaxServers)
    return false;
  for (int part = 0; part < paramParts; ++part) {
    const int srv = in.ReadCount();
    const int count = in.ReadCount();
    if (in.IsError() || srv < 0 || srv >= LQuillonStream::kMaxServers || count < 0 ||
        count > LQuillonStream::kPresenceCount)
      return false;
    std::vector<LQuillonRecoveryNotes::ParamRecord>& records = next.params[srv];
    records.clear();
    next.hasParams[srv] = true;
    for (int i = 0; i < count; ++i) {
      LQuillonRecoveryNotes::ParamRecord record;
      record.ch = in.ReadCount();
      record.subCh = in.ReadCount();
      record.params.Read(in);
      if (in.IsError() || record.ch < 0 || record.ch >= LChannelParamsTable::kChannels || record.subCh < 0 ||
          record.subCh >= LChannelParamsTable::kSubChannels)
        return false;
      records.push_back(record);
    }
  }
  if (in.IsError())
    return false;
  state = std::move(next);
  return true;
}

} // namespace

bool LQuillonRecoveryNotes::Open(const char* path)
{
  Close();
  if (!path || !*path)
    return false;
  m_file.Open(path, int(LArchiveFileMode::Create), true);
  m_open = !m_file.IsError();
  return m_open;
}

void LQuillonRecoveryNotes::Close()
{
  if (m_open)
    m_file.Close(false);
  m_open = false;
  std::fill(std::begin(m_written), std::end(m_written), 0);
  for (XAString<char>& part : m_params)
    part.Clear();
}

bool LQuillonRecoveryNotes::Write(LQuillonStream& stream)
{
  if (!m_open)
    return false;
  LArchiveXString<XAString<char>> out(4096);
  XAString<char> params[LQuillonStream::kMaxServers];
  {
    stream.Lock().Lock();
    LMutexLock guard(&stream.Lock());
    // The records the notes name are in the file before the notes name them.
    if (!stream.Layer().WriteOut())
      return false;
    out.WriteInt64(stream.StartTime());
    out.WriteInt64(stream.EndTime());
    out.WriteInt32(stream.Layer().Tell());
    int slotParts = 0;
    for (int slot = 0; slot < stream.SlotsUsed(); ++slot)
      slotParts += stream.SlotList(slot).GetSize() > 0 ? 1 : 0;
    out.WriteCount(slotParts);
    for (int slot = 0; slot < stream.SlotsUsed(); ++slot) {
      const LQuillonIndex& list = stream.SlotList(slot);
      const int size = list.GetSize();
      if (size == 0)
        continue;
      // The last entry written may have been replaced since (an image of the same time): it is
      // written again.
      const int from = std::max(0, std::min(m_written[slot], size) - 1);
      out.WriteCount(slot);
      out.WriteCount(std::max(0, stream.SlotServer(slot)));
      out.WriteBool(stream.SlotEndsWithEmpty(slot));
      out.WriteInt32(from);
      out.WriteInt32(size - from);
      for (int i = from; i < size; ++i) {
        out.WriteInt32(list[i].position);
        out.WriteInt64(list[i].time);
      }
      m_written[slot] = size;
    }
    for (int srv = 0; srv < LQuillonStream::kMaxServers; ++srv)
      params[srv] = ParamPart(stream, srv);
  }
  int paramParts = 0;
  for (int srv = 0; srv < LQuillonStream::kMaxServers; ++srv)
    paramParts += params[srv] != m_params[srv] ? 1 : 0;
  out.WriteCount(paramParts);
  for (int srv = 0; srv < LQuillonStream::kMaxServers; ++srv) {
    if (params[srv] == m_params[srv])
      continue;
    out.WriteCount(srv);
    out.WriteRaw(params[srv].CStr(), params[srv].Length());
    m_params[srv] = params[srv];
  }
  const XAString<char> payload = out.GetString();
  m_file.WriteRaw(kMagic, int(sizeof kMagic));
  m_file.WriteInt32(payload.Length());
  m_file.WriteRaw(payload.CStr(), payload.Length());
  m_file.WriteInt32(std::int32_t(crc32_calc(payload.CStr(), payload.Length())));
  m_file.Flush();
  if (m_file.IsError()) {
    m_file.Close(false);
    m_open = false;
    return false;
  }
  return true;
}

bool LQuillonRecoveryNotes::Read(const char* path, State& state)
{
  state = State();
  if (!path || !*path)
    return false;
  LArchiveFile file(path, int(LArchiveFileMode::Read), true);
  const int size = file.GetSize();
  if (file.IsError() || size <= 0 || size > kMaxNotesBytes)
    return false;
  const XAString<char> notes = file.ReadStringBytes(size);
  if (notes.Length() != size)
    return false;
  bool any = false;
  int at = 0;
  while (size - at >= kBlockOverhead && std::memcmp(notes.CStr() + at, kMagic, sizeof kMagic) == 0) {
    LArchiveXString<XAString<char>> head(notes.CStr() + at + int(sizeof kMagic), 4, false);
    const std::int32_t length = head.ReadInt32();
    if (length < 0 || length > size - at - kBlockOverhead)
      break;
    const char* payload = notes.CStr() + at + int(sizeof kMagic) + 4;
    LArchiveXString<XAString<char>> tail(payload + length, 4, false);
    if (std::uint32_t(tail.ReadInt32()) != crc32_calc(payload, length))
      break;
    LArchiveXString<XAString<char>> in(payload, length, false);
    if (!ApplyPayload(in, length, state))
      break;
    any = true;
    at += kBlockOverhead + length;
  }
  return any;
}
