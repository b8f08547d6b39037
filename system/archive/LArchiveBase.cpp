/*
 * Turns typed values into bytes and back, and moves those bytes between the caller and the
 * unbuffered calls that a derived archive supplies. Typed reads go through ReadFixed and
 * FillReadBuffer, bulk reads through ReadRaw; writes collect in the write buffer until it fills or
 * is flushed. The position base advances as the source delivers or the sink accepts bytes, and
 * Tell corrects it by what still lies in a buffer. Failures collect in one shared error, so a
 * reader can run through a damaged record on zeros and empty strings and test once at the end.
 */
#include "system/archive/LArchiveBase.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kSkipScratchBytes = 4096;
// Strings whose stored length is larger than this, in archives that cannot vouch for that many
// remaining bytes, are read in growing pieces, so that a corrupt or hostile count cannot make us
// allocate more than twice what actually arrives.
constexpr int kFirstStringChunk = 1 << 20;

void PutBigEndian(unsigned char* out, std::uint64_t value, int width)
{
  // Filled from the last byte backwards, so bits above width bytes are dropped: 0x0102 with width
  // 2 gives 01 02.
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<unsigned char>(value & 0xFF);
    value >>= 8;
  }
}

std::uint64_t GetBigEndian(const unsigned char* in, int width)
{
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i)
    value = (value << 8) | in[i];
  return value;
}

} // namespace

// The member initialisers have already nulled the buffer pointers, so the Flush inside Reset finds
// nothing pending and makes no virtual call during construction.
LArchiveBase::LArchiveBase() { Reset(); }

void LArchiveBase::Reset()
{
  // Must come first, while the write pointers still stand; an error from this flush is cleared
  // with the older ones.
  Flush();
  m_error.Clear();
  SetReadBuffer(nullptr, 0);
  m_writeStart = m_writeCursor = m_writeEnd = nullptr;
  m_writeCapacity = 0;
  m_positionBase = 0;
  m_version = m_oldestCompatible = 0;
  m_version2 = m_oldestCompatible2 = 0;
}

void LArchiveBase::SetReadBuffer(char* buffer, int capacity)
{
  if (!buffer || capacity <= 0) {
    buffer = nullptr;
    capacity = 0;
  }
  // Cursor and end coincide, so nothing counts as buffered and the first read goes to the source.
  m_readStart = m_readCursor = m_readEnd = buffer;
  m_readCapacity = capacity;
}

void LArchiveBase::SetWriteBuffer(char* buffer, int capacity)
{
  // Pending bytes live in the old buffer and would be lost once the pointers are replaced.
  Flush();
  if (!buffer || capacity <= 0) {
    buffer = nullptr;
    capacity = 0;
  }
  m_writeStart = m_writeCursor = buffer;
  m_writeEnd = buffer ? buffer + capacity : nullptr;
  m_writeCapacity = capacity;
}

int LArchiveBase::Tell() const
{
  // When reading, the base counts fetched bytes, so unread ones are subtracted: base 1024 with
  // 1000 unread gives 24. When writing, pending bytes are added: base 1024 with 10 pending gives
  // 1034. With both buffers attached, the read buffer decides.
  if (m_readStart)
    return m_positionBase - int(m_readEnd - m_readCursor);
  return m_positionBase + int(m_writeCursor - m_writeStart);
}

void LArchiveBase::SetPosition(int position)
{
  // Inverse of the sum in Tell; buffered bytes stay where they are and only the numbering changes.
  if (m_readStart)
    m_positionBase = position + int(m_readEnd - m_readCursor);
  else
    m_positionBase = position - int(m_writeCursor - m_writeStart);
}

int LArchiveBase::Seek(int position)
{
  int here = Tell();
  // Seeking to the current position succeeds even where SeekRel is unsupported.
  if (here == position)
    return here;
  return SeekRel(position - here);
}

int LArchiveBase::SeekRel(int delta)
{
  (void)delta;
  m_error.SetError("LArchiveBase::SeekRel () unsupported!");
  return Tell();
}

int LArchiveBase::UnbufferedSkipRaw(int min, int max)
{
  // Reads into scratch space of its own rather than the read buffer, so that bytes still
  // buffered can never be overwritten.
  char scratch[kSkipScratchBytes];
  int skipped = 0;
  // Skipping exactly 10000 bytes takes reads of 4096, 4096 and 1808.
  while (skipped < max) {
    int want = std::min(max - skipped, kSkipScratchBytes);
    // Only the part of min still owed is demanded, at most one scratch buffer's worth, so a source
    // holding fewer optional bytes need not fail.
    int atLeast = std::clamp(min - skipped, 0, want);
    int got = UnbufferedReadRaw(scratch, atLeast, want);
    if (got <= 0)
      break;
    skipped += std::min(got, want);
    if (skipped >= min)
      break;
  }
  return skipped;
}

int LArchiveBase::FillReadBuffer(int need)
{
  if (!m_readStart)
    return 0;
  int available = int(m_readEnd - m_readCursor);
  // The second test matters for need 0: an empty buffer still tries to fetch something.
  if (available >= need && available > 0)
    return available;
  // Unread bytes move to the front so that all the remaining capacity lies in one piece behind
  // them; the ranges can overlap, hence memmove.
  if (available > 0 && m_readCursor != m_readStart)
    std::memmove(m_readStart, m_readCursor, std::size_t(available));
  m_readCursor = m_readStart;
  m_readEnd = m_readStart + available;
  int room = m_readCapacity - available;
  if (room <= 0)
    return available;
  // With need 8 and 3 bytes available, at least 5 are demanded and as many as fit are accepted. A
  // need above the capacity is cut to the room left.
  int got = UnbufferedReadRaw(m_readEnd, std::clamp(need - available, 0, room), room);
  if (got > 0) {
    got = std::min(got, room);
    // The base counts bytes on arrival, not on consumption; Tell relies on this.
    m_positionBase += got;
    m_readEnd += got;
  }
  return int(m_readEnd - m_readCursor);
}

int LArchiveBase::ReadRaw(void* destination, int min, int max)
{
  if (!destination)
    return SkipRaw(min, max);
  if (max <= 0)
    return 0;
  min = std::min(min, max);
  char* out = static_cast<char*>(destination);
  int done = 0;
  int available = ReadBufferedCount();
  if (available > 0) {
    int n = std::min(max, available);
    std::memcpy(out, m_readCursor, std::size_t(n));
    m_readCursor += n;
    // Enough for min: return short of max rather than ask the source, which might have to wait or
    // report its end.
    if (n >= min)
      return n;
    done = n;
    min -= n;
    max -= n;
  }
  // The buffer is empty by now. A request at least as large as the buffer goes straight to the
  // destination, which saves a copy and also serves archives without a read buffer, whose capacity
  // is 0.
  if (max >= m_readCapacity) {
    int got = UnbufferedReadRaw(out + done, min, max);
    if (got <= 0)
      return done;
    got = std::min(got, max);
    m_positionBase += got;
    return done + got;
  }
  int n = std::min(max, FillReadBuffer(min));
  if (n > 0) {
    std::memcpy(out + done, m_readCursor, std::size_t(n));
    m_readCursor += n;
  }
  return done + std::max(n, 0);
}

int LArchiveBase::SkipRaw(int min, int max)
{
  if (max < 0)
    return 0;
  int available = ReadBufferedCount();
  if (available > 0) {
    if (available >= max) {
      m_readCursor += max;
      return max;
    }
    m_readCursor = m_readEnd;
    min -= available;
    // The buffered bytes already satisfied min, so the source is left alone.
    if (min < 1)
      return available;
    max -= available;
  }
  int got = UnbufferedSkipRaw(min, max);
  if (got < 1)
    return available;
  // A derived class may move past the end of its data (a file does); the position base stays at
  // the largest position rather than wrapping, and the next read reports the end.
  m_positionBase = int(std::min<std::int64_t>(std::int64_t(m_positionBase) + got, INT_MAX));
  return available + got;
}

int LArchiveBase::WriteRaw(const void* source, int length)
{
  if (length <= 0 || !source)
    return 0;
  const char* in = static_cast<const char*>(source);
  int used = int(m_writeCursor - m_writeStart);
  int free = int(m_writeEnd - m_writeCursor);
  // Bypass the buffer when it is empty and the write would fill it, or when the rest after topping
  // it up would still fill it. With capacity 1024 and 24 bytes free, 1048 bytes go out directly
  // after a flush, while 1047 are split below. Without a write buffer the capacity is 0 and the
  // first test holds.
  if ((length >= m_writeCapacity && used == 0) || length - free >= m_writeCapacity) {
    // Older bytes must leave first to keep the output in order.
    if (used > 0)
      Flush();
    int written = UnbufferedWriteRaw(in, length);
    if (written <= 0)
      return 0;
    m_positionBase += written;
    return written;
  }
  if (length <= free) {
    std::memcpy(m_writeCursor, in, std::size_t(length));
    m_writeCursor += length;
    return length;
  }
  // Top up, flush, then start the buffer again with the rest, which the test above has kept below
  // the capacity.
  std::memcpy(m_writeCursor, in, std::size_t(free));
  m_writeCursor += free;
  Flush();
  std::memcpy(m_writeCursor, in + free, std::size_t(length - free));
  m_writeCursor += length - free;
  return length;
}

int LArchiveBase::Flush()
{
  int used = int(m_writeCursor - m_writeStart);
  if (used <= 0)
    return 0;
  // The bytes leave the buffer whatever the write achieves; a failure is in the error.
  m_writeCursor = m_writeStart;
  int written = UnbufferedWriteRaw(m_writeStart, used);
  if (written < 1)
    return 0;
  m_positionBase += written;
  return written;
}

int LArchiveBase::ReadCountMinMax(void* destination, int available, int min, int max, bool strict)
{
  if (available < min)
    m_error.SetError(XAString<char>::Format("LArchiveBase::ReadCountMinMax: %d bytes available, but min %d bytes required!", available, min));
  else if (strict && available > max)
    m_error.SetError(XAString<char>::Format("LArchiveBase::ReadCountMinMax: %d bytes available, but max %d bytes expected!", available, max));
  // Nothing to consume; a negative length has already been recorded as an error if min is 0 or
  // more.
  if (available < 1)
    return 0;
  // With 10 bytes available and max 4, 4 are copied and 6 skipped; a null destination wants 0, so
  // all 10 are skipped.
  int wanted = destination ? std::clamp(max, 0, available) : 0;
  int read = wanted > 0 ? ReadRaw(destination, wanted, wanted) : 0;
  // After a short read there is nothing sensible left to skip.
  if (read == wanted && available > wanted)
    SkipRaw(available - wanted, available - wanted);
  return read;
}

void LArchiveBase::SkipBytes(int count)
{
  if (count > 0)
    SkipRaw(count, count);
}

bool LArchiveBase::ReadFixed(unsigned char* out, int width)
{
  if (ReadBufferedCount() < width) {
    if (m_readCapacity < width) {
      // No buffer that can hold the value: read it straight (only odd configurations).
      return ReadRaw(out, width, width) == width;
    }
    // On a shortage the fetched bytes stay in the buffer and the cursor does not move, so nothing
    // is consumed.
    if (FillReadBuffer(width) < width)
      return false;
  }
  std::memcpy(out, m_readCursor, std::size_t(width));
  m_readCursor += width;
  return true;
}

void LArchiveBase::WriteFixed(const unsigned char* bytes, int width)
{
  // A value is not split across two flushes: the buffer is emptied early when the tail is too
  // short.
  if (m_writeEnd - m_writeCursor < width)
    Flush();
  // Still too small after the flush means that the buffer is missing or smaller than the value,
  // and WriteRaw handles both.
  if (m_writeEnd - m_writeCursor >= width) {
    std::memcpy(m_writeCursor, bytes, std::size_t(width));
    m_writeCursor += width;
  } else {
    WriteRaw(bytes, width);
  }
}

void LArchiveBase::WriteUInt8(int value)
{
  unsigned char b = static_cast<unsigned char>(value & 0xFF);
  WriteFixed(&b, 1);
}

void LArchiveBase::WriteUInt16(int value)
{
  unsigned char b[2];
  // The conversion sign-extends, so the mask is what turns -1 into FFFF.
  PutBigEndian(b, std::uint64_t(value) & 0xFFFF, 2);
  WriteFixed(b, 2);
}

void LArchiveBase::WriteInt32(std::int32_t value)
{
  unsigned char b[4];
  PutBigEndian(b, std::uint32_t(value), 4);
  WriteFixed(b, 4);
}

void LArchiveBase::WriteInt64(std::int64_t value)
{
  unsigned char b[8];
  PutBigEndian(b, std::uint64_t(value), 8);
  WriteFixed(b, 8);
}

void LArchiveBase::WriteFloat(float value) { WriteInt32(std::bit_cast<std::int32_t>(value)); }

void LArchiveBase::WriteDouble(double value) { WriteInt64(std::bit_cast<std::int64_t>(value)); }

// Only the low byte decides: 2 is written as 1, 256 as 0.
void LArchiveBase::WriteBool(int value) { WriteUInt8((value & 0xFF) != 0 ? 1 : 0); }

void LArchiveBase::WriteCount(int count)
{
  // The shortest form is chosen: 200 becomes C8, 300 becomes FE 01 2C, 70000 becomes FF 00 01 11
  // 70. Negative counts fail both range tests and take the five-byte form, which ReadCount returns
  // with their sign.
  unsigned char b[5];
  if (count >= 0 && count <= kCountMaxByte) {
    b[0] = static_cast<unsigned char>(count);
    WriteFixed(b, 1);
  } else if (count > kCountMaxByte && count <= kCountMax16) {
    b[0] = kCount16;
    PutBigEndian(b + 1, std::uint32_t(count), 2);
    WriteFixed(b, 3);
  } else {
    b[0] = kCount32;
    PutBigEndian(b + 1, std::uint32_t(count), 4);
    WriteFixed(b, 5);
  }
}

void LArchiveBase::WriteBlob(const void* data, int count)
{
  WriteCount(count);
  if (count > 0)
    WriteRaw(data, count);
}

void LArchiveBase::WriteCString(const char* text)
{
  // The length ends at the first zero byte, whereas WriteString takes the string's own length.
  int length = text ? int(std::strlen(text)) : 0;
  WriteCount(length);
  if (length > 0)
    WriteRaw(text, length);
}

void LArchiveBase::WriteString(const XAString<char>& text)
{
  WriteCount(text.Length());
  if (text.Length() > 0)
    WriteRaw(text.CStr(), text.Length());
}

void LArchiveBase::WriteVersion(int version, int oldest)
{
  WriteCount(version);
  WriteCount(oldest);
}

void LArchiveBase::WriteError(const CError& error)
{
  // Field order must match CError::Read, which also stops after the state when it is None.
  WriteCount(int(error.State()));
  if (error.State() == ErrorState::None)
    return;
  WriteCount(error.Code());
  WriteString(error.Message());
}

int LArchiveBase::ReadUInt8()
{
  unsigned char b[1];
  return ReadFixed(b, 1) ? b[0] : 0;
}

int LArchiveBase::ReadUInt16()
{
  unsigned char b[2];
  return ReadFixed(b, 2) ? int(GetBigEndian(b, 2)) : 0;
}

std::int32_t LArchiveBase::ReadInt32()
{
  unsigned char b[4];
  // Assembled unsigned, then reinterpreted: FF FF FF FE reads as -2.
  return ReadFixed(b, 4) ? std::int32_t(std::uint32_t(GetBigEndian(b, 4))) : 0;
}

std::int64_t LArchiveBase::ReadInt64()
{
  unsigned char b[8];
  return ReadFixed(b, 8) ? std::int64_t(GetBigEndian(b, 8)) : 0;
}

float LArchiveBase::ReadFloat() { return std::bit_cast<float>(ReadInt32()); }

double LArchiveBase::ReadDouble() { return std::bit_cast<double>(ReadInt64()); }

bool LArchiveBase::ReadBool() { return ReadUInt8() != 0; }

int LArchiveBase::ReadCount()
{
  // A failed read yields 0, which falls into the one-byte range, so the count is then 0.
  int first = ReadUInt8();
  if (first < kCount16)
    return first;
  if (first == kCount16)
    return ReadUInt16();
  return ReadInt32();
}

bool LArchiveBase::ReadBytesInto(XAString<char>& text, int count, int trailing)
{
  text.Clear();
  if (count <= 0)
    return true;
  // A large count is trusted for one allocation only when the archive knows that many bytes
  // remain; otherwise the string grows as the bytes actually arrive.
  int capacity = count;
  if (count > kFirstStringChunk) {
    // A size of 0 or less means the archive cannot tell how much remains, so the count is treated
    // as unproven.
    int size = GetSize();
    if (size <= 0 || size - Tell() < count)
      capacity = kFirstStringChunk;
  }
  XAString<char> buffer;
  char* p = buffer.AllocBuffer(capacity);
  int got = 0;
  for (;;) {
    if (!p) {
      m_error.SetError("Out of memory while reading AString!");
      // Steps over the unread part and the tail, leaving the archive behind the whole stored
      // string.
      SkipBytes(count - got + trailing);
      return false;
    }
    got += std::max(ReadRaw(p + got, capacity - got, capacity - got), 0);
    // The partial bytes die with the local buffer; text was cleared at the start and stays empty.
    if (got < capacity)
      return false; // end of data or an error, recorded by the derived class
    if (got == count)
      break;
    // Doubles, but jumps to the full count once that is less than twice the capacity, which also
    // keeps the doubling from overflowing. A count of 3 MiB grows through 1, 2 and 3 MiB.
    int next = capacity > count / 2 ? count : capacity * 2;
    XAString<char> bigger;
    // If this allocation fails, p becomes null and the loop's first test reports it, with got
    // still telling how much was read.
    char* q = bigger.AllocBuffer(next);
    if (q)
      std::memcpy(q, p, std::size_t(got));
    buffer = std::move(bigger);
    p = q;
    capacity = next;
  }
  text = std::move(buffer);
  SkipBytes(trailing);
  return true;
}

int LArchiveBase::ReadString(XAString<char>& text, int maxLength)
{
  int stored = ReadCount();
  int keep = std::min(maxLength, stored);
  text.Clear();
  if (stored < 0) {
    // A negative length is below min 0, so this records an error and consumes nothing.
    ReadCountMinMax(nullptr, stored, 0, 0, false);
    m_error.SetError("Out of memory while reading AString!");
    return 0;
  }
  if (keep <= 0) {
    ReadCountMinMax(nullptr, stored, 0, 0, false);
    return 0;
  }
  // With 10 stored characters and maxLength 4, 4 are kept and the other 6 skipped as trailing
  // bytes.
  return ReadBytesInto(text, keep, stored - keep) ? keep : 0;
}

XAString<char> LArchiveBase::ReadStringBytes(int count)
{
  XAString<char> text;
  if (count <= 0 || IsError())
    return text;
  ReadBytesInto(text, count, 0);
  return text;
}

void LArchiveBase::SkipBlob()
{
  int count = ReadCount();
  ReadCountMinMax(nullptr, count, 0, 0, false);
}

bool LArchiveBase::CheckVersion(int current, int oldestReadable, int storedVersion, int storedOldest)
{
  // The stored oldest version decides, not the stored version: data of version 5 readable from 3
  // on passes for current 3, but with oldest 4 it fails.
  if (current < storedOldest) {
    m_error.SetError("Cannot handle incompatible (newer) format!");
    return false;
  }
  if (storedVersion < oldestReadable) {
    m_error.SetError("Cannot handle incompatible (old) format!");
    return false;
  }
  return true;
}

bool LArchiveBase::ReadVersion(int current, int oldestReadable) { return ReadVersionEx(current, oldestReadable, nullptr); }

bool LArchiveBase::ReadVersionEx(int current, int oldestReadable, int* version)
{
  m_version = ReadCount();
  m_oldestCompatible = ReadCount();
  // Handed out before the check, so the caller learns the stored version even when it is refused.
  if (version)
    *version = m_version;
  if (!CheckVersion(current, oldestReadable, m_version, m_oldestCompatible))
    return false;
  // A truncated header reads as zeros that may pass the check; the recorded error still makes the
  // call fail.
  return !IsError();
}

bool LArchiveBase::ReadVersion2(int current, int oldestReadable) { return ReadVersion2Ex(current, oldestReadable, nullptr); }

bool LArchiveBase::ReadVersion2Ex(int current, int oldestReadable, int* version)
{
  m_version2 = ReadCount();
  m_oldestCompatible2 = ReadCount();
  if (version)
    *version = m_version2;
  return CheckVersion(current, oldestReadable, m_version2, m_oldestCompatible2);
}

// CError's reader lives with the archive encoding: the error holder sits below the archives.
void CError::Read(LArchiveBase& archive)
{
  int state = archive.ReadCount();
  // The range is checked before the cast, so m_state can only take a value between None and
  // FileSystem.
  if (state < int(ErrorState::None) || state > int(ErrorState::FileSystem)) {
    m_state = ErrorState::Error;
    m_message = "CError::Read () invalid!";
    // The failure goes into the archive as well, where the caller's check once per record will
    // find it.
    archive.Error().SetError(m_message, 0);
    return;
  }
  m_state = ErrorState(state);
  // None is stored without code or message; reading further would eat into the next record.
  if (m_state == ErrorState::None) {
    m_code = 0;
    m_message.Clear();
    return;
  }
  m_code = archive.ReadCount();
  archive.ReadString(m_message);
}
