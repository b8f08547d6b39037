/*
 * Serves the buffered archive base from memory. Each open method clears the old state, allocates
 * the transfer string and only then sets the mode and attaches the buffer, so a failed open leaves
 * the archive closed. Raw reads go through m_contentChars, which points into m_content or at the
 * caller's bytes, while raw writes go into m_content and enlarge it through MakeRoom. Both
 * directions share m_position and m_size, which lag behind the base until pending output is
 * flushed.
 */
#include "system/archive/LArchiveXString.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Content and transfer strings stay below this, so that length + 1 characters and every
// position + count sum fit an int.
constexpr int kMaxCapacity = 0x7FFFFFF0;

} // namespace

template <typename S> LArchiveXString<S>::~LArchiveXString()
{
  // Pending output is dropped, not written: detach the buffers before the strings go.
  DiscardBuffers();
  SetReadBuffer(nullptr, 0);
  SetWriteBuffer(nullptr, 0);
}

template <typename S> void LArchiveXString<S>::Clear()
{
  Reset();
  m_transfer.Clear();
  m_transferChars = nullptr;
  m_content.Clear();
  m_contentChars = nullptr;
  m_size = 0;
  m_position = 0;
  m_mode = Mode::Closed;
}

template <typename S> bool LArchiveXString<S>::AllocTransfer(int requested)
{
  m_transferChars = m_transfer.AllocBuffer(std::max(requested, kTransferBytes));
  if (!m_transferChars) {
    Error().SetOutOfMemory();
    return false;
  }
  return true;
}

template <typename S> bool LArchiveXString<S>::MakeRoom(int bytes)
{
  S grown;
  char* chars = grown.AllocBuffer(std::clamp(bytes, kTransferBytes, kMaxCapacity));
  if (!chars) {
    Error().SetOutOfMemory();
    return false;
  }
  if (m_size > 0)
    std::memcpy(chars, m_contentChars, std::size_t(m_size));
  // Replaced only once the copy is complete, so a failed allocation leaves the old content usable.
  // The block has moved, so m_contentChars must be fetched again.
  m_content = std::move(grown);
  m_contentChars = m_content.CStr();
  return true;
}

template <typename S> bool LArchiveXString<S>::OpenWrite(int capacity)
{
  Clear();
  if (!AllocTransfer(kTransferBytes) || !MakeRoom(capacity))
    return false;
  m_mode = Mode::Write;
  SetWriteBuffer(m_transferChars, m_transfer.Length());
  return true;
}

template <typename S> bool LArchiveXString<S>::OpenRead(const S& text, int length)
{
  // Taken before Clear, which may drop the caller's text when it is our own content.
  S shared = text;
  Clear();
  if (!AllocTransfer(kTransferBytes))
    return false;
  m_content = std::move(shared);
  m_contentChars = m_content.CStr();
  m_size = length < 0 ? m_content.Length() : std::min(length, m_content.Length());
  m_mode = Mode::Read;
  SetReadBuffer(m_transferChars, m_transfer.Length());
  return true;
}

template <typename S> bool LArchiveXString<S>::OpenReadBuffer(const void* buffer, int length, bool copy)
{
  // A null buffer or negative length opens an empty archive. Zeroing it here also keeps OpenRead
  // from taking a negative length as the whole text.
  if (!buffer || length < 0)
    length = 0;
  // The copy is finished before OpenRead clears, so the buffer may lie in this archive's own
  // content. The in-place path clears first and needs memory the archive does not own.
  if (copy) {
    S text;
    if (length > 0) {
      char* chars = text.AllocBuffer(length);
      if (!chars) {
        Clear();
        Error().SetOutOfMemory();
        return false;
      }
      std::memcpy(chars, buffer, std::size_t(length));
    }
    return OpenRead(text, length);
  }
  Clear();
  if (!AllocTransfer(kTransferBytes))
    return false;
  m_contentChars = static_cast<const char*>(buffer);
  m_size = length;
  m_mode = Mode::Read;
  SetReadBuffer(m_transferChars, m_transfer.Length());
  return true;
}

template <typename S> S LArchiveXString<S>::GetString()
{
  Flush();
  S copy;
  if (m_size <= 0 || !m_contentChars)
    return copy;
  // While writing, m_content itself cannot be handed out: its length is the capacity rather than
  // m_size, and later writes change its block.
  char* chars = copy.AllocBuffer(m_size);
  if (!chars) {
    Error().SetOutOfMemory();
    return copy;
  }
  std::memcpy(chars, m_contentChars, std::size_t(m_size));
  return copy;
}

template <typename S> int LArchiveXString<S>::UnbufferedReadRaw(void* destination, int min, int max)
{
  int k = std::min(m_size - m_position, max);
  if (k > 0) {
    std::memcpy(destination, m_contentChars + m_position, std::size_t(k));
    m_position += k;
  }
  k = std::max(k, 0);
  if (k < min)
    Error().SetError("UnbufferedReadRaw: End of file!");
  return k;
}

template <typename S> int LArchiveXString<S>::UnbufferedSkipRaw(int min, int max)
{
  // Goes as far as max allows, where LArchiveFile moves exactly min: at 20 of 100 bytes, min 10
  // and max 50 lead to 70.
  int k = std::max(std::min(m_size - m_position, max), 0);
  m_position += k;
  if (k < min)
    Error().SetError("UnbufferedSkipRaw: End of file!");
  return k;
}

template <typename S> int LArchiveXString<S>::UnbufferedWriteRaw(const void* source, int length)
{
  if (length <= 0)
    return length;
  if (m_mode != Mode::Write) {
    Error().SetError("LArchiveXString: not open for writing!");
    return 0;
  }
  if (length > kMaxCapacity - m_position) {
    Error().SetOutOfMemory();
    return 0;
  }
  const int end = m_position + length;
  // After a seek back, 30 bytes at position 20 of 100 end at 50 and the size stays 100; 90 bytes
  // end at 110 and extend it.
  const int newSize = std::max(m_size, end);
  if (m_content.Length() < newSize) {
    // Doubled in 64 bits, since twice a size above 1 GiB overflows an int. Needing 1100 bytes with
    // room for 1024 asks for 2200.
    const std::int64_t doubled = std::int64_t(newSize) * 2;
    if (!MakeRoom(int(std::min<std::int64_t>(doubled, kMaxCapacity))))
      return 0;
  }
  std::memcpy(m_content.Block().Data() + m_position, source, std::size_t(length));
  m_position = end;
  // Stored only after MakeRoom, which copies m_size bytes out of the old block; a failed growth
  // thus leaves position and size unchanged.
  m_size = newSize;
  return length;
}

template <typename S> bool LArchiveXString<S>::Close(bool force)
{
  (void)force;
  // The content is dropped below, so GetString has to be called before Close. The flush still
  // matters, as its errors show in the result.
  if (m_mode == Mode::Write)
    Flush();
  SetReadBuffer(nullptr, 0);
  SetWriteBuffer(nullptr, 0);
  m_transfer.Clear();
  m_transferChars = nullptr;
  m_content.Clear();
  m_contentChars = nullptr;
  m_size = 0;
  m_position = 0;
  m_mode = Mode::Closed;
  SetPositionBase(0);
  return !IsError();
}

template <typename S> int LArchiveXString<S>::GetSize()
{
  if (m_mode == Mode::Write)
    Flush();
  return m_size;
}

template <typename S> int LArchiveXString<S>::SeekRel(int delta)
{
  if (delta == 0)
    return Tell();
  std::int64_t move = delta;
  if (m_mode == Mode::Write) {
    Flush();
  } else {
    // m_position is ahead of the reader by the unread bytes. With 1024 buffered and 24 used, a
    // delta of 1500 moves 500 to 1524; a delta of -30 moves -1030 to -6, which records the error
    // and is clamped to 0.
    const int unread = ReadBufferedCount();
    if (delta >= 0 && delta <= unread) {
      SkipRaw(delta, delta);
      return Tell();
    }
    DiscardReadBuffer();
    move -= unread;
  }
  std::int64_t target = m_position + move;
  if (target < 0 || target > m_size) {
    Error().SetError("LArchiveXString::Invalid seek position!");
    target = std::clamp<std::int64_t>(target, 0, m_size);
  }
  m_position = int(target);
  SetPositionBase(m_position);
  return m_position;
}

// The member bodies are visible only here, so another string type needs its own instantiation in
// this place.
template class LArchiveXString<XAString<char>>;
