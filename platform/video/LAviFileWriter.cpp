/*
 * Chunks given to WriteChunk go straight to disk, while their positions, sizes and key flags
 * collect in memory for the RIFF now open. CloseSegment turns those lists into indexes and patches
 * the size words left at zero, and StartSegment opens the next RIFF. BuildHeader gives the same
 * number of bytes before the first chunk and at the end, so Finish can write the final header over
 * the first. Once m_error is set, Write and Seek do nothing, so a method may write several words
 * and test the error once. The calls come in the order Create, AddStream, SetFormat, WriteChunk,
 * Finish.
 */
#include "platform/video/LAviFileWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/base/Handles.h"
#include "platform/base/LastError.h"
#include "platform/fs/FileApi.h"

namespace {

constexpr DWORD kRiff = make_fourcc('R', 'I', 'F', 'F');
constexpr DWORD kList = make_fourcc('L', 'I', 'S', 'T');
constexpr DWORD kAvi = make_fourcc('A', 'V', 'I', ' ');
constexpr DWORD kAvix = make_fourcc('A', 'V', 'I', 'X');
constexpr DWORD kHdrl = make_fourcc('h', 'd', 'r', 'l');
constexpr DWORD kAvih = make_fourcc('a', 'v', 'i', 'h');
constexpr DWORD kStrl = make_fourcc('s', 't', 'r', 'l');
constexpr DWORD kStrh = make_fourcc('s', 't', 'r', 'h');
constexpr DWORD kStrf = make_fourcc('s', 't', 'r', 'f');
constexpr DWORD kStrn = make_fourcc('s', 't', 'r', 'n');
constexpr DWORD kIndx = make_fourcc('i', 'n', 'd', 'x');
constexpr DWORD kJunk = make_fourcc('J', 'U', 'N', 'K');
constexpr DWORD kOdml = make_fourcc('o', 'd', 'm', 'l');
constexpr DWORD kDmlh = make_fourcc('d', 'm', 'l', 'h');
constexpr DWORD kMovi = make_fourcc('m', 'o', 'v', 'i');
constexpr DWORD kIdx1 = make_fourcc('i', 'd', 'x', '1');

// Main header flags.
constexpr DWORD AVIF_HASINDEX = 0x00000010;
constexpr DWORD AVIF_ISINTERLEAVED = 0x00000100;
// OpenDML index types and the flag of a delta (not key) chunk in a standard index.
constexpr BYTE kIndexOfIndexes = 0x00;
constexpr BYTE kIndexOfChunks = 0x01;
constexpr DWORD kStandardIndexDeltaFrame = 0x80000000;

// These sizes are what the chunks' size words hold: the 8 bytes of id and size word in front are
// not counted.
constexpr int kMainHeaderBytes = 56;
constexpr int kStreamHeaderBytes = 56;
constexpr int kDmlhBytes = 248;
constexpr int kIndexHeaderBytes = 24;
constexpr int kSuperEntryBytes = 16;
constexpr int kStandardEntryBytes = 8;
constexpr int kIdx1EntryBytes = 16;
// 24 + 16 * 256 = 4120 bytes per stream, taken up in the header whether or not the index is used.
constexpr int kIndxBytes = kIndexHeaderBytes + kSuperEntryBytes * LAviFileWriter::kMaxSuperIndexEntries;
// A chunk's data may not exceed this (its size field and the RIFF size must stay 32-bit).
constexpr std::int64_t kMaxChunkBytes = 0x7FFF0000;
// A further RIFF's header: 'RIFF', size, 'AVIX', 'LIST', size, 'movi'.
constexpr std::int64_t kSegmentHeaderBytes = 24;
// A standard index 'ix##' with one entry: the index a RIFF's first chunk needs when the file
// ends right behind it.
constexpr std::int64_t kFirstChunkIndexBytes = 8 + kIndexHeaderBytes + kStandardEntryBytes;

// Builds a header or an index in memory, low byte first, so that it reaches the file in one Write
// with its inner sizes already filled in.
class ByteWriter {
public:
  void Word(DWORD v)
  {
    for (int i = 0; i < 4; ++i)
      m_bytes.push_back(std::uint8_t(v >> (8 * i)));
  }
  void Short(WORD v)
  {
    m_bytes.push_back(std::uint8_t(v));
    m_bytes.push_back(std::uint8_t(v >> 8));
  }
  void Byte(BYTE v) { m_bytes.push_back(v); }
  void Quad(std::int64_t v)
  {
    Word(DWORD(std::uint64_t(v)));
    Word(DWORD(std::uint64_t(v) >> 32));
  }
  void Bytes(const void* data, std::size_t size)
  {
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
  }
  void Zeros(std::size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
  // Chunks start at even offsets. This looks at the offset in the buffer, so the buffer itself has
  // to land on an even file position.
  void PadEven()
  {
    if (m_bytes.size() & 1)
      m_bytes.push_back(0);
  }
  std::size_t Size() const { return m_bytes.size(); }
  // Patches the size word at position from the bytes written after it.
  void EndSized(std::size_t sizePosition)
  {
    // The size word does not count itself: with the word at offset 16 and 100 bytes in the buffer,
    // the size is 100 - 16 - 4 = 80.
    DWORD size = DWORD(m_bytes.size() - sizePosition - 4);
    for (int i = 0; i < 4; ++i)
      m_bytes[sizePosition + std::size_t(i)] = std::uint8_t(size >> (8 * i));
  }
  std::vector<std::uint8_t>& Data() { return m_bytes; }

private:
  std::vector<std::uint8_t> m_bytes;
};

// Puts two decimal digits before a two-letter code whose first letter is in the low byte: index 7
// with 'dc' gives '07dc'.
DWORD StreamChunkId(int index, DWORD twoCc)
{
  const char digits[] = "0123456789";
  return make_fourcc(digits[(index / 10) % 10], digits[index % 10], char(twoCc & 0xFF), char((twoCc >> 8) & 0xFF));
}

} // namespace

// Without Finish this closes the handle and nothing more: no index is written and no size word is
// patched.
LAviFileWriter::~LAviFileWriter()
{
  if (m_file)
    CloseHandle(m_file);
}

// Keeps the first error and returns that one, whatever is passed later. m_systemError stays as it
// is, since no file operation failed here.
HRESULT LAviFileWriter::Fail(HRESULT error)
{
  if (m_error == AVIERR_OK) {
    m_error = error;
    // Between two chunks: the file ends with a whole one.
    m_closable = true;
  }
  return m_error;
}

// SetEndOfFile cuts or extends at the file pointer, so the pointer goes out to the target and then
// back to m_position. The target with the 4 MiB step is tried first, which spares most small
// chunks a resize; on a nearly full disk the exact end may still fit.
bool LAviFileWriter::Reserve(std::int64_t end)
{
  if (end <= m_reserved)
    return true;
  for (const std::int64_t target : { end + kRoomStepBytes, end }) {
    LONG high = LONG(target >> 32);
    // 0xFFFFFFFF is also a valid low half of a 64-bit position. Clearing the last error first lets
    // the test below tell that position from a failure.
    SetLastError(0);
    const DWORD low = SetFilePointer(m_file, LONG(DWORD(target & 0xFFFFFFFF)), &high, FILE_BEGIN);
    if ((low == INVALID_SET_FILE_POINTER && GetLastError() != 0) || !SetEndOfFile(m_file))
      continue;
    m_reserved = target;
    return Rewind(m_position) || FailWrite();
  }
  // The room is not there: nothing of the chunk is written.
  const DWORD error = GetLastError();
  // Rewind clears the last error, so the reason for the failed resize is saved before it and put
  // back for FailWrite to record.
  Rewind(m_position);
  SetLastError(error);
  return FailWrite();
}

// Unlike Seek, this works after an error and records none, so WriteChunk can step back over a
// chunk that failed.
bool LAviFileWriter::Rewind(std::int64_t position)
{
  LONG high = LONG(position >> 32);
  SetLastError(0);
  const DWORD low = SetFilePointer(m_file, LONG(DWORD(position & 0xFFFFFFFF)), &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0)
    return false;
  m_position = position;
  return true;
}

bool LAviFileWriter::FailWrite()
{
  if (m_error == AVIERR_OK) {
    // Read before any other system call can replace it. Later failures do not get here, so the
    // first reason is kept.
    m_systemError = GetLastError();
    m_error = AVIERR_FILEWRITE;
    // In the middle of something: WriteChunk says where the file can still end.
    m_closable = false;
  }
  return false;
}

HRESULT LAviFileWriter::Create(const char* path, std::int64_t riffLimit)
{
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return AVIERR_FILEOPEN;
  m_file = file;
  // A limit of zero or less selects the default.
  m_riffLimit = riffLimit > 0 ? riffLimit : kDefaultRiffLimit;
  return AVIERR_OK;
}

// Validates and registers a stream before the first chunk. The length is reset to 0 because the
// header's lengths are counted from the chunks written, and the name is cut to its field so that
// it ends with a zero.
HRESULT LAviFileWriter::AddStream(const AVISTREAMINFOA& info, int& index)
{
  if (m_error != AVIERR_OK)
    return m_error;
  if (m_dataStarted || m_finished)
    return AVIERR_READONLY;
  if (info.fccType != streamtypeVIDEO && info.fccType != streamtypeAUDIO)
    return AVIERR_UNSUPPORTED;
  // Two decimal digits name a stream's chunks.
  if (m_streams.size() >= 100)
    return AVIERR_UNSUPPORTED;
  // BuildHeader divides by the rate and multiplies by the scale to get frame time and duration, so
  // neither may be 0.
  if (info.dwScale == 0 || info.dwRate == 0)
    return AVIERR_BADPARAM;
  Stream stream;
  stream.info = info;
  stream.info.dwLength = 0;
  stream.info.szName[kAviStreamNameChars - 1] = 0;
  index = int(m_streams.size());
  // 'ix' followed by the stream's two digits.
  stream.indexId = make_fourcc('i', 'x', char('0' + index / 10), char('0' + index % 10));
  // For video the 'dc' id is provisional: SetFormat changes it to 'db' when the format is
  // uncompressed. Audio keeps 'wb'.
  stream.chunkId = StreamChunkId(index, info.fccType == streamtypeAUDIO ? make_fourcc('w', 'b', 0, 0) : make_fourcc('d', 'c', 0, 0));
  m_streams.push_back(std::move(stream));
  return AVIERR_OK;
}

// Stores a copy of the format, 1 MiB at most. It may be called again until the first chunk; after
// that the header's size is fixed and a longer format would run into the chunks.
HRESULT LAviFileWriter::SetFormat(int stream, const void* format, int size)
{
  if (m_error != AVIERR_OK)
    return m_error;
  if (stream < 0 || stream >= StreamCount() || !format || size <= 0 || size > 0x100000)
    return AVIERR_BADPARAM;
  if (m_dataStarted || m_finished)
    return AVIERR_READONLY;
  Stream& s = m_streams[std::size_t(stream)];
  const auto* bytes = static_cast<const std::uint8_t*>(format);
  if (s.info.fccType == streamtypeVIDEO) {
    if (size < int(sizeof(BITMAPINFOHEADER)))
      return AVIERR_BADFORMAT;
    // Copied out because the caller's bytes need not be aligned for the structure.
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof header);
    // Uncompressed frames are '##db' chunks, compressed ones '##dc'.
    s.chunkId = StreamChunkId(stream, header.biCompression == BI_RGB ? make_fourcc('d', 'b', 0, 0) : make_fourcc('d', 'c', 0, 0));
  } else if (size < 16) {
    return AVIERR_BADFORMAT;
  }
  s.format.assign(bytes, bytes + size);
  return AVIERR_OK;
}

bool LAviFileWriter::HasFormat(int stream) const
{
  return stream >= 0 && stream < StreamCount() && !m_streams[std::size_t(stream)].format.empty();
}

// Also works after the first chunk: the handler is a fixed-size word, and Finish writes the stream
// headers again with its last value.
void LAviFileWriter::SetHandler(int stream, DWORD handler)
{
  if (stream >= 0 && stream < StreamCount())
    m_streams[std::size_t(stream)].info.fccHandler = handler;
}

// Finds the first video stream, the one the main header describes. With -1 (audio alone) the
// header's frame time, size and frame counts stay 0.
int LAviFileWriter::VideoStream() const
{
  for (int i = 0; i < StreamCount(); ++i)
    if (m_streams[std::size_t(i)].info.fccType == streamtypeVIDEO)
      return i;
  return -1;
}

bool LAviFileWriter::Write(const void* data, std::int64_t size)
{
  if (m_error != AVIERR_OK)
    return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // WriteFile takes a 32-bit count, so large data goes out in parts of at most 1 GiB. A part
    // written short counts as a failure, and m_position moves past whole parts only.
    DWORD part = DWORD(std::min<std::int64_t>(size, 0x40000000));
    DWORD written = 0;
    if (!WriteFile(m_file, p, part, &written, nullptr) || written != part)
      return FailWrite();
    p += part;
    size -= part;
    m_position += part;
  }
  return true;
}

bool LAviFileWriter::WriteWord(DWORD value)
{
  std::uint8_t bytes[4] = { std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                            std::uint8_t(value >> 24) };
  return Write(bytes, 4);
}

bool LAviFileWriter::Seek(std::int64_t position)
{
  if (m_error != AVIERR_OK)
    return false;
  LONG high = LONG(position >> 32);
  SetLastError(0);
  DWORD low = SetFilePointer(m_file, LONG(DWORD(position & 0xFFFFFFFF)), &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0)
    return FailWrite();
  m_position = position;
  return true;
}

// Overwrites one word and returns to where writing stood. If any of the three steps fails, the
// error is recorded and the rest are skipped.
bool LAviFileWriter::PatchWord(std::int64_t position, DWORD value)
{
  std::int64_t end = m_position;
  return Seek(position) && WriteWord(value) && Seek(end);
}

// Lays out everything up to the first chunk. The byte count depends on the streams, their formats
// and names but not on final, which Finish relies on; a field added here must keep it so.
std::vector<std::uint8_t> LAviFileWriter::BuildHeader(bool final) const
{
  ByteWriter w;
  const int video = VideoStream();
  // A file that stayed in one RIFF needs no super index, so its space remains 'JUNK'.
  const bool openDml = final && m_segment > 0;

  w.Word(kRiff);
  w.Word(0);
  w.Word(kAvi);
  w.Word(kList);
  std::size_t hdrlSize = w.Size();
  w.Word(0);
  w.Word(kHdrl);

  // Main header.
  DWORD microSecPerFrame = 0;
  DWORD width = 0;
  DWORD height = 0;
  DWORD framesFirstRiff = 0;
  DWORD totalFrames = 0;
  DWORD maxBytesPerSecond = 0;
  DWORD suggestedBuffer = 0;
  for (const Stream& s : m_streams)
    suggestedBuffer = std::max(suggestedBuffer, std::max(s.maxChunk, s.info.dwSuggestedBufferSize));
  if (video >= 0) {
    const Stream& v = m_streams[std::size_t(video)];
    // Rounded to the nearest microsecond: scale 1 and rate 25 give 40000, scale 1001 and rate
    // 30000 give 33367.
    microSecPerFrame = DWORD((1000000.0 * v.info.dwScale) / v.info.dwRate + 0.5);
    width = DWORD(std::max<LONG>(0, v.info.rcFrame.right - v.info.rcFrame.left));
    height = DWORD(std::max<LONG>(0, v.info.rcFrame.bottom - v.info.rcFrame.top));
    if (v.format.size() >= sizeof(BITMAPINFOHEADER)) {
      BITMAPINFOHEADER header;
      std::memcpy(&header, v.format.data(), sizeof header);
      width = DWORD(header.biWidth);
      // A top-down bitmap has a negative height; the header gets its magnitude. Widening to 64
      // bits first keeps the negation of the smallest LONG from overflowing.
      height = DWORD(header.biHeight < 0 ? -std::int64_t(header.biHeight) : header.biHeight);
    }
    // With further RIFFs this count covers the first one, as CloseSegment noted it; the full count
    // goes into 'dmlh'.
    framesFirstRiff = DWORD(m_segment > 0 ? v.lengthFirstRiff : v.length);
    totalFrames = DWORD(v.length);
    double seconds = double(v.length) * v.info.dwScale / v.info.dwRate;
    if (seconds > 0) {
      // Counts chunk headers and indexes along with the data. In the first layout the length is 0,
      // so the rate stays 0 until Finish.
      std::int64_t bytes = m_position - m_headerBytes;
      maxBytesPerSecond = DWORD(std::min<double>(double(bytes) / seconds, 4294967295.0));
    }
  }
  w.Word(kAvih);
  w.Word(kMainHeaderBytes);
  w.Word(microSecPerFrame);
  w.Word(maxBytesPerSecond);
  w.Word(0); // padding granularity
  w.Word(AVIF_HASINDEX | AVIF_ISINTERLEAVED);
  w.Word(framesFirstRiff);
  w.Word(0); // initial frames
  w.Word(DWORD(m_streams.size()));
  w.Word(suggestedBuffer);
  w.Word(width);
  w.Word(height);
  w.Zeros(16);

  for (const Stream& s : m_streams) {
    w.Word(kList);
    std::size_t strlSize = w.Size();
    w.Word(0);
    w.Word(kStrl);

    w.Word(kStrh);
    w.Word(kStreamHeaderBytes);
    w.Word(s.info.fccType);
    w.Word(s.info.fccHandler);
    w.Word(s.info.dwFlags);
    w.Short(s.info.wPriority);
    w.Short(s.info.wLanguage);
    w.Word(s.info.dwInitialFrames);
    w.Word(s.info.dwScale);
    w.Word(s.info.dwRate);
    w.Word(s.info.dwStart);
    w.Word(DWORD(s.length));
    w.Word(std::max(s.maxChunk, s.info.dwSuggestedBufferSize));
    w.Word(s.info.dwQuality);
    w.Word(s.info.dwSampleSize);
    w.Short(WORD(s.info.rcFrame.left));
    w.Short(WORD(s.info.rcFrame.top));
    w.Short(WORD(s.info.rcFrame.right));
    w.Short(WORD(s.info.rcFrame.bottom));

    w.Word(kStrf);
    // The size word holds the format's true length; a pad byte after an odd one is not counted.
    w.Word(DWORD(s.format.size()));
    w.Bytes(s.format.data(), s.format.size());
    w.PadEven();

    std::size_t nameLength = strnlen(s.info.szName, kAviStreamNameChars);
    if (nameLength > 0) {
      w.Word(kStrn);
      // The stored name includes its closing zero: a 5-letter name has size 6, a 6-letter name
      // size 7 plus a pad byte.
      w.Word(DWORD(nameLength + 1));
      w.Bytes(s.info.szName, nameLength);
      w.Byte(0);
      w.PadEven();
    }

    // The super index, or the space kept for it.
    w.Word(openDml ? kIndx : kJunk);
    // Both variants have the same size, so the final header can turn 'JUNK' into 'indx' without
    // moving what follows.
    w.Word(kIndxBytes);
    if (openDml) {
      w.Short(4); // longs per entry
      w.Byte(0);
      w.Byte(kIndexOfIndexes);
      w.Word(DWORD(s.super.size()));
      w.Word(s.chunkId);
      w.Zeros(12);
      for (const SuperEntry& e : s.super) {
        w.Quad(e.position);
        w.Word(e.size);
        w.Word(e.duration);
      }
      // Unused entries are zeroed to keep the chunk at its full size; the entry count above tells
      // readers where to stop.
      w.Zeros(std::size_t(kSuperEntryBytes) * std::size_t(kMaxSuperIndexEntries - int(s.super.size())));
    } else {
      w.Zeros(kIndxBytes);
    }
    w.EndSized(strlSize);
  }

  w.Word(kList);
  // The list holds its type (4), the 'dmlh' chunk header (8) and the 248 bytes of data: 260.
  w.Word(4 + 8 + kDmlhBytes);
  w.Word(kOdml);
  w.Word(kDmlh);
  w.Word(kDmlhBytes);
  w.Word(totalFrames);
  w.Zeros(kDmlhBytes - 4);
  w.EndSized(hdrlSize);

  // These 12 bytes must stay last: StartData finds the 'movi' list by counting back from the
  // header's end, and Finish leaves them out when it rewrites the header.
  w.Word(kList);
  w.Word(0);
  w.Word(kMovi);
  return std::move(w.Data());
}

// Writes the provisional header once; later calls just return the error state. Setting
// m_dataStarted first closes the door to new streams and formats.
HRESULT LAviFileWriter::StartData()
{
  if (m_dataStarted)
    return m_error;
  m_dataStarted = true;
  std::vector<std::uint8_t> header = BuildHeader(false);
  m_headerBytes = std::int64_t(header.size());
  m_riffPosition = 0;
  m_moviPosition = m_headerBytes - 12;
  Write(header.data(), std::int64_t(header.size()));
  return m_error;
}

// An upper bound for the indexes the open RIFF will need, with one entry more for each stream
// since the next chunk may belong to any. Two streams with 10 and 4 chunks in the first RIFF need
// 120 + 72 bytes, and 'idx1' 8 + 16 * 15 = 248, so 440.
std::int64_t LAviFileWriter::PendingIndexBytes() const
{
  std::int64_t bytes = 0;
  for (const Stream& s : m_streams)
    bytes += 8 + kIndexHeaderBytes + kStandardEntryBytes * (std::int64_t(s.segmentEntries.size()) + 1);
  if (m_segment == 0)
    bytes += 8 + kIdx1EntryBytes * (std::int64_t(m_idx1.size()) + 1);
  return bytes;
}

// Ends the open RIFF from the inside out: standard indexes inside 'movi', the 'movi' size, 'idx1'
// behind it in the first RIFF, then the RIFF size. Each size is taken from m_position, so a step
// moved past its patch would fall outside its list.
HRESULT LAviFileWriter::CloseSegment(bool last)
{
  const bool openDml = m_segment > 0 || !last;
  if (openDml) {
    for (Stream& s : m_streams) {
      // A stream with no chunk in this RIFF gets no index here and uses up no super index entry.
      if (s.segmentEntries.empty())
        continue;
      if (int(s.super.size()) >= kMaxSuperIndexEntries) {
        Fail(AVIERR_BADSIZE);
        // Indexes of other streams may stand behind the last chunk by now.
        m_closable = false;
        return m_error;
      }
      ByteWriter w;
      w.Word(s.indexId);
      w.Word(DWORD(kIndexHeaderBytes + kStandardEntryBytes * s.segmentEntries.size()));
      w.Short(2); // longs per entry
      w.Byte(0);
      w.Byte(kIndexOfChunks);
      w.Word(DWORD(s.segmentEntries.size()));
      w.Word(s.chunkId);
      // The base is the 'movi' list header, which keeps the offsets below within 32 bits wherever
      // the RIFF lies. The RIFF's first chunk starts 12 bytes behind it, so its data has offset
      // 20.
      w.Quad(m_moviPosition);
      w.Word(0);
      for (const IndexEntry& e : s.segmentEntries) {
        // Offsets point at the chunk's data, relative to the base offset.
        w.Word(DWORD(e.position + 8 - m_moviPosition));
        // The top bit marks a delta frame. kMaxChunkBytes is below 0x80000000, so a size never
        // sets that bit itself.
        w.Word(e.size | (e.key ? 0 : kStandardIndexDeltaFrame));
      }
      SuperEntry entry;
      // Taken before the write, which moves m_position. The size includes the index's own 8-byte
      // chunk header.
      entry.position = m_position;
      entry.size = DWORD(w.Size());
      entry.duration = DWORD(s.segmentSamples);
      if (!Write(w.Data().data(), std::int64_t(w.Size())))
        return m_error;
      s.super.push_back(entry);
    }
  }
  if (!PatchWord(m_moviPosition + 4, DWORD(m_position - m_moviPosition - 8)))
    return m_error;
  if (m_segment == 0) {
    ByteWriter w;
    w.Word(kIdx1);
    w.Word(DWORD(kIdx1EntryBytes * m_idx1.size()));
    // The first chunk stands 12 bytes behind the list header and the base is 8 bytes behind it, so
    // its offset is 4. Here offsets point at the chunk header, while the standard index points at
    // the data.
    for (const Idx1Entry& e : m_idx1) {
      w.Word(e.chunkId);
      w.Word(e.flags);
      // Relative to the 'movi' list type.
      w.Word(DWORD(e.position - (m_moviPosition + 8)));
      w.Word(e.size);
    }
    if (!Write(w.Data().data(), std::int64_t(w.Size())))
      return m_error;
    // Noted while the lengths still cover the first RIFF alone, for the frame count in the main
    // header.
    for (Stream& s : m_streams)
      s.lengthFirstRiff = s.length;
  }
  // Comes after 'idx1', which belongs to the RIFF and has to be counted in its size.
  if (!PatchWord(m_riffPosition + 4, DWORD(m_position - m_riffPosition - 8)))
    return m_error;
  // The next RIFF's indexes start empty. m_idx1 may stay, since it is neither extended nor counted
  // once m_segment is above 0.
  for (Stream& s : m_streams) {
    s.segmentEntries.clear();
    s.segmentSamples = 0;
  }
  return m_error;
}

// Writes the 24 bytes of kSegmentHeaderBytes with both sizes at 0 until CloseSegment patches them.
// The position of each header is noted before it is written.
HRESULT LAviFileWriter::StartSegment()
{
  ++m_segment;
  m_riffPosition = m_position;
  WriteWord(kRiff);
  WriteWord(0);
  WriteWord(kAvix);
  m_moviPosition = m_position;
  WriteWord(kList);
  WriteWord(0);
  WriteWord(kMovi);
  return m_error;
}

// Checks the input, sets the room aside, starts the file if needed, changes to a new RIFF if the
// chunk would not fit, and then writes. The stream's lists and lengths change last, so a failed
// chunk leaves no trace in them.
HRESULT LAviFileWriter::WriteChunk(int stream, const void* data, std::int64_t size, std::int64_t samples, DWORD flags)
{
  if (m_error != AVIERR_OK)
    return m_error;
  if (m_finished)
    return AVIERR_READONLY;
  if (stream < 0 || stream >= StreamCount() || size < 0 || size > kMaxChunkBytes || (size > 0 && !data) || samples < 0)
    return AVIERR_BADPARAM;
  Stream& s = m_streams[std::size_t(stream)];
  if (s.format.empty())
    return AVIERR_BADFORMAT;
  // The headers store lengths in 32 bits, so the stream's total may not pass 0xFFFFFFFF samples.
  if (s.length + samples > 0xFFFFFFFFll)
    return AVIERR_BADSIZE;
  // Id and size word, data, and a pad byte for odd sizes: 5 bytes of data take 8 + 5 + 1 = 14.
  const std::int64_t chunkBytes = 8 + size + (size & 1);
  // The header, the chunk, the indexes with its entries and a further RIFF's header fit in the
  // room before anything of the chunk is written; where the chunk begins that RIFF, the room
  // also holds the RIFF's own index of it, so that the file can still end right behind it.
  const std::int64_t header = m_dataStarted ? 0 : std::int64_t(BuildHeader(false).size());
  if (!Reserve(m_position + header + chunkBytes + PendingIndexBytes() + kSegmentHeaderBytes + kFirstChunkIndexBytes)) {
    // FailWrite assumed a half-written state, but nothing of this chunk has reached the file, so
    // it can still be ended here.
    m_closable = true;
    return m_error;
  }
  if (StartData() != AVIERR_OK)
    return m_error;

  // A RIFF without chunks is never closed, so a chunk larger than the limit still gets written, in
  // a RIFF of its own.
  bool anyInSegment = false;
  for (const Stream& t : m_streams)
    anyInSegment = anyInSegment || !t.segmentEntries.empty();
  // The indexes count towards the limit too. At 1 GiB (1073741824), a RIFF of 1073700000 bytes
  // with a 40008-byte chunk and 5000 bytes of indexes would reach 1073745008, so a new one begins.
  if (anyInSegment && m_position + chunkBytes + PendingIndexBytes() - m_riffPosition > m_riffLimit) {
    if (CloseSegment(false) != AVIERR_OK || StartSegment() != AVIERR_OK)
      return m_error;
  }

  // Filled in after the possible change of RIFF, which moves m_position.
  IndexEntry entry;
  entry.position = m_position;
  entry.size = DWORD(size);
  entry.key = (flags & AVIIF_KEYFRAME) != 0;
  WriteWord(s.chunkId);
  WriteWord(DWORD(size));
  if (size > 0)
    Write(data, size);
  if (size & 1) {
    const std::uint8_t pad = 0;
    Write(&pad, 1);
  }
  if (m_error != AVIERR_OK) {
    // The part of the chunk that was written is written over by the indexes.
    m_closable = Rewind(entry.position);
    return m_error;
  }
  // Reached with the chunk whole on disk, so the indexes name complete chunks only.
  s.segmentEntries.push_back(entry);
  s.segmentSamples += samples;
  if (m_segment == 0)
    m_idx1.push_back(Idx1Entry { s.chunkId, flags & AVIIF_KEYFRAME, entry.position, DWORD(size) });
  s.length += samples;
  s.maxChunk = std::max(s.maxChunk, DWORD(size));
  return AVIERR_OK;
}

// Runs once; a second call returns the same result.
HRESULT LAviFileWriter::Finish()
{
  if (m_finished)
    return m_error;
  m_finished = true;
  // After a failure between chunks the file is ended with what was written, in the room set
  // aside for it; the failure stays the result.
  const HRESULT failure = m_error;
  // Saved because m_error is cleared below, and a failure while closing would then replace the
  // first reason.
  const DWORD systemError = m_systemError;
  if (m_file && m_error != AVIERR_OK && m_closable && m_dataStarted)
    m_error = AVIERR_OK;
  if (m_file && m_error == AVIERR_OK) {
    // Has an effect when no chunk was ever written: the file then still gets its header and an
    // empty index.
    StartData();
    CloseSegment(true);
    if (m_error == AVIERR_OK) {
      std::vector<std::uint8_t> header = BuildHeader(true);
      // The RIFF size word and the 'movi' list header were patched already.
      std::int64_t end = m_position;
      // Skips the first 8 bytes and the last 12, whose sizes are already right and are 0 in the
      // rebuilt header. The final Seek matters: the truncation below cuts at the file pointer,
      // which would otherwise stand at the end of the header.
      if (std::int64_t(header.size()) == m_headerBytes && Seek(8))
        Write(header.data() + 8, m_headerBytes - 8 - 12) && Seek(end);
      else
        Fail(AVIERR_INTERNAL);
    }
    // The room not used goes back.
    if (m_error == AVIERR_OK && m_reserved > m_position && !SetEndOfFile(m_file))
      FailWrite();
  }
  // The caller learns of the earlier failure even when the shortened file was ended properly.
  if (failure != AVIERR_OK) {
    m_error = failure;
    m_systemError = systemError;
  }
  // The handle is closed after failures as well, and clearing it keeps the destructor from closing
  // it again.
  if (m_file) {
    CloseHandle(m_file);
    m_file = nullptr;
  }
  return m_error;
}
