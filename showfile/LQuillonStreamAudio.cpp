// The embedded sound of a show file: Ogg Vorbis bytes cut into chunk records of at most 8192
// bytes, listed in the audio list by their byte offset; the Ogg Vorbis data source over them;
// and the extraction of the sound into a file of its own.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "showfile/LQuillonStream.h"
#include "system/modules/LMutexLock.h"

// Stores sound as chunk records and serves it back by byte offset. WriteAudio cuts the bytes into
// records and lists each one. ReadAudio finds the chunk for an offset, loads it through
// ReadAudioChunk into a one-chunk cache and copies from there. Read, Seek, Tell and Close form the
// decoder's data source on top of it; they share m_audioCursor, which ReadAudio itself neither
// uses nor moves. Import needs a stream being written that has no sound yet, while extraction
// needs one opened for reading.
bool LQuillonStream::WriteAudio(std::int32_t offset, const void* data, std::int32_t length)
{
  if (offset < 0 || length < 0 || (length > 0 && !data))
    return false;
  // Summed in 64 bits, so the test itself cannot overflow; later 32-bit sums of offset and length
  // rely on it.
  if (std::int64_t(offset) + length > INT_MAX) {
    m_layer.Error().SetError("Out of memory!");
    return false;
  }
  if (offset + length > m_audioLength)
    m_audioLength = m_playableAudioLength = offset + length;
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    // 20000 bytes at offset 0 become records at offsets 0, 8192 and 16384, holding 8192, 8192 and
    // 3616 bytes.
    const std::int32_t n = std::min(length, std::int32_t(kAudioChunkBytes));
    // The position is taken before the record is written, so the entry points at the tag, where
    // ReadAudioChunk starts.
    if (!m_audioList.Add(m_layer.Tell(), offset))
      m_layer.Error().SetOutOfMemory();
    m_layer.WriteCount(int(RecordTag::Audio));
    m_layer.WriteCount(offset);
    m_layer.WriteBlob(bytes, n);
    offset += n;
    bytes += n;
    length -= n;
  }
  return !m_layer.IsError();
}

bool LQuillonStream::WriteAudioBuffer(std::int32_t offset, const XAString<char>& bytes)
{
  return WriteAudio(offset, bytes.CStr(), bytes.Length());
}

bool LQuillonStream::ImportAudioFile(const char* path)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  // Only a stream that writes its file can take sound.
  if (!m_open || !m_created || m_audioLength != 0)
    return false;
  const XAString<char> bytes = LoadFileToString(path);
  if (bytes.IsEmpty())
    return false;
  m_audioCursor = 0;
  WriteAudioBuffer(0, bytes);
  return !m_layer.IsError();
}

// On failure offset is 0 and bytes is empty, so a caller never sees a half-read chunk. Seeking
// moves the file position of the shared layer.
bool LQuillonStream::ReadAudioChunk(const LQuillonIndexEntry* entry, std::int32_t& offset, XAString<char>& bytes)
{
  offset = 0;
  bytes.Clear();
  if (!entry || !m_open)
    return false;
  if (entry->position < 0 || entry->position >= m_layer.GetSize())
    return false;
  m_layer.Seek(entry->position);
  if (m_layer.IsError())
    return false;
  if (m_layer.ReadCount() != int(RecordTag::Audio))
    return false;
  offset = m_layer.ReadCount();
  // A chunk holds at most 8192 bytes; a damaged count cannot make the cache larger.
  m_layer.ReadString(bytes, kAudioChunkBytes);
  if (m_layer.IsError()) {
    offset = 0;
    bytes.Clear();
    return false;
  }
  return true;
}

// Estimates where a chunk's record ends in the file without reading it. The entry must point into
// m_audioList itself, since its index comes from pointer subtraction.
std::int32_t LQuillonStream::AudioChunkEnd(const LQuillonIndexEntry* entry) const
{
  const int size = m_audioList.GetSize();
  if (!entry || size <= 0)
    return 0;
  const LQuillonIndexEntry* first = m_audioList.Entries();
  const int i = int(entry - first);
  if (i < 0 || i >= size)
    return 0;
  // In this list, time holds a sound offset, so the difference to the next entry, or to the total
  // length for the last one, is the chunk's byte count. A record at position 1000 with offsets 0
  // and 8192 ends by 9192 plus the slack.
  const std::int64_t next = i + 1 < size ? first[i + 1].time : m_audioLength;
  const std::int64_t end = std::int64_t(entry->position) + (next - entry->time) + kChunkEndSlack;
  return std::int32_t(std::clamp<std::int64_t>(end, INT_MIN, INT_MAX));
}

std::int32_t LQuillonStream::UpdatePlayableAudio()
{
  if (m_audioList.GetSize() <= 0) {
    m_playableAudioLength = 0;
  } else if (m_availableLength > 0) {
    // With only part of the file available, sound counts as playable up to the start of the chunk
    // found there, as that chunk may be incomplete.
    const LQuillonIndexEntry* e = m_audioList.FindByPosition(m_availableLength);
    m_playableAudioLength = e ? std::int32_t(e->time) : 0;
  } else {
    m_playableAudioLength = m_audioLength;
  }
  return m_playableAudioLength;
}

// Copies until at least minimum bytes are delivered, never more than maximum. Returns 0 at the end
// or when data has yet to arrive, and -1 if an error came before any byte was copied; after a
// partial copy the count is returned instead.
std::int32_t LQuillonStream::ReadAudio(std::int32_t offset, void* destination, std::int32_t minimum,
                                       std::int32_t maximum)
{
  minimum = std::min(minimum, maximum);
  if (maximum <= 0 || !destination)
    return 0;
  char* out = static_cast<char*>(destination);
  std::int32_t done = 0;
  for (;;) {
    const std::int32_t cached = m_cachedChunk.Length();
    // Comparing the difference avoids adding offset and length, which could overflow with a
    // damaged chunk offset.
    if (cached > 0 && offset >= m_cachedChunkOffset && offset - m_cachedChunkOffset < cached) {
      const std::int32_t inChunk = offset - m_cachedChunkOffset;
      const std::int32_t n = std::min(cached - inChunk, maximum - done);
      std::memcpy(out + done, m_cachedChunk.CStr() + inChunk, std::size_t(n));
      offset += n;
      done += n;
      // With 192 bytes left in the cached chunk and a maximum of 4096, a minimum of 1 returns 192,
      // while a minimum of 4096 goes on to the next chunk.
      if (done >= minimum)
        return done;
    }
    if (offset >= m_audioLength)
      return done;
    const LQuillonIndexEntry* entry = m_audioList.FindByTime(offset);
    if (!entry)
      return done > 0 ? done : -1;
    if (m_availableLength > 0 && AudioChunkEnd(entry) > m_availableLength)
      return done; // the chunk has not arrived yet
    std::int32_t chunkOffset = 0;
    XAString<char> bytes;
    if (!ReadAudioChunk(entry, chunkOffset, bytes)) {
      m_cachedChunk.Clear();
      return done > 0 ? done : -1;
    }
    m_cachedChunk = bytes;
    m_cachedChunkOffset = chunkOffset;
    // The next round must find offset in the cache; otherwise the same chunk would be loaded again
    // without end.
    if (bytes.IsEmpty() || offset < chunkOffset || offset - chunkOffset >= bytes.Length())
      return done > 0 ? done : -1; // a gap in the offsets
  }
}

std::size_t LQuillonStream::Read(void* buffer, std::size_t size, std::size_t count)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  if (size == 0 || count == 0)
    return 0;
  // Dividing first keeps size * count from overflowing; larger requests are capped at INT_MAX.
  const std::size_t wanted = count > std::size_t(INT_MAX) / size ? std::size_t(INT_MAX) : size * count;
  const std::int32_t n = ReadAudio(m_audioCursor, buffer, 1, std::int32_t(wanted));
  if (n < 0) {
    // Both end of data and failure return 0, so errno is what tells them apart.
    errno = EIO;
    return 0;
  }
  m_audioCursor += n;
  return size > 1 ? std::size_t(n) / size : std::size_t(n);
}

int LQuillonStream::Seek(std::int64_t offset, int whence)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  // Only the low 32 bits count, taken as signed: 0xFFFFFFFF means -1.
  const std::int64_t delta = std::int32_t(std::uint32_t(std::uint64_t(offset)));
  std::int64_t position = 0;
  switch (LOggVorbisSeekOrigin(whence)) {
  case LOggVorbisSeekOrigin::Begin:
    position = delta;
    break;
  case LOggVorbisSeekOrigin::Current:
    position = std::int64_t(m_audioCursor) + delta;
    break;
  case LOggVorbisSeekOrigin::End:
    // The end is that of the playable sound, which can be short of m_audioLength.
    position = std::int64_t(m_playableAudioLength) + delta;
    break;
  default:
    return -1;
  }
  // An out-of-range target returns -1 but still moves the cursor to the nearest limit; an unknown
  // whence leaves it alone.
  if (position < 0) {
    m_audioCursor = 0;
    return -1;
  }
  if (position > m_playableAudioLength) {
    m_audioCursor = m_playableAudioLength;
    return -1;
  }
  m_audioCursor = std::int32_t(position);
  return 0;
}

// Only rewinds the cursor; the show file stays open.
int LQuillonStream::Close()
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  m_audioCursor = 0;
  return 0;
}

std::int64_t LQuillonStream::Tell()
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  return m_audioCursor;
}

CError LQuillonStream::ExtractAudio(const char* path)
{
  m_lock.Lock();
  LMutexLock guard(&m_lock);
  if (!m_open || m_created)
    return CError::FromText("Nzq file not opened");
  if (m_playableAudioLength <= 0)
    return CError::FromText("No audio present in Nzq file");
  AMem<char> buffer;
  if (!buffer.AllocRaw(kCopyBufferBytes))
    return CError::FromOutOfMemory();
  LArchiveFile target;
  if (!target.Open(path, LArchiveFileMode::Create, true))
    return target.Error();
  const XAString<char> line = XAString<char>::Format("Extracting audio to '%s'...\r\n", path);
  std::fputs(line.CStr(), stderr);
  std::int32_t done = 0;
  while (!target.IsError() && done < m_playableAudioLength) {
    const std::int32_t chunk = std::min(m_playableAudioLength - done, std::int32_t(kCopyBufferBytes));
    const std::int32_t n = ReadAudio(done, buffer.Data(), chunk, chunk);
    // Zero is an error too: done would not advance and the loop would never finish.
    if (n <= 0)
      return CError::FromText("Error on audio extraction!");
    target.WriteRaw(buffer.Data(), n);
    done += n;
  }
  target.Close(false);
  return target.Error();
}

CError LQuillonStream::ExtractAudioFile(const char* showPath, const char* path)
{
  LQuillonStream stream;
  if (!stream.Open(showPath))
    return stream.GetError();
  return stream.ExtractAudio(path);
}
