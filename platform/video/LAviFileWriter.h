#pragma once
// LAviFileWriter: writes one AVI file, stream by stream and chunk by chunk.
//
// Layout: RIFF 'AVI ' { LIST 'hdrl' { 'avih', LIST 'strl' { 'strh', 'strf', ['strn'],
// 'JUNK' | 'indx' } per stream, LIST 'odml' { 'dmlh' } }, LIST 'movi' { chunks [, 'ix##'] },
// 'idx1' }, then RIFF 'AVIX' { LIST 'movi' { chunks, 'ix##' } } for every further part.
//
// The header is laid out at the first chunk (streams and formats are fixed from then on) and
// written again with the final lengths at Finish. A RIFF ends before it would grow beyond the
// limit (1 GiB): the file then carries OpenDML indexes, one standard index 'ix##' per stream
// at the end of each RIFF's 'movi' list and the super index 'indx' (in the space kept as
// 'JUNK' in each 'strl') pointing at them; 'dmlh' holds the total frame count. The legacy
// 'idx1' indexes the first RIFF only, as OpenDML readers expect.
//
// Room: before each chunk the file is made long enough (SetEndOfFile, which takes the room on the
// disk at once) for the chunk, every index still to be written, the next RIFF's header and that
// RIFF's index of the chunk (when the chunk begins it), a step ahead; Finish gives back what was
// not used. So a full disk, or any failure between two chunks, ends the file at the last whole
// chunk, and Finish still writes the indexes and the header for what was written: the file is a
// valid shorter video, although Finish reports the failure.
//
// Positions are 64-bit; every size field of the format is 32-bit and is checked before it is
// written. A failed write makes every later call fail (first error wins). Used by one thread.

#include <cstdint>
#include <vector>

#include "platform/base/Win32Types.h"
#include "platform/video/Vfw.h"

class LAviFileWriter {
public:
  static constexpr std::int64_t kDefaultRiffLimit = std::int64_t(1) << 30;
  // Room in each 'indx' for this many RIFFs (256 GiB at the default limit).
  static constexpr int kMaxSuperIndexEntries = 256;
  // The room set aside runs this far ahead of what the file needs.
  static constexpr std::int64_t kRoomStepBytes = std::int64_t(4) << 20;

  LAviFileWriter() = default;
  ~LAviFileWriter();
  LAviFileWriter(const LAviFileWriter&) = delete;
  LAviFileWriter& operator=(const LAviFileWriter&) = delete;

  // Creates (truncates) the file. AVIERR_FILEOPEN on failure.
  HRESULT Create(const char* path, std::int64_t riffLimit);
  // A new stream; its index. AVIERR_READONLY once chunks were written.
  HRESULT AddStream(const AVISTREAMINFOA& info, int& index);
  HRESULT SetFormat(int stream, const void* format, int size);
  bool HasFormat(int stream) const;
  const std::vector<std::uint8_t>& Format(int stream) const { return m_streams[std::size_t(stream)].format; }
  // Sets the handler word of the stream's header (the compressor that fills it).
  void SetHandler(int stream, DWORD handler);
  const AVISTREAMINFOA& Info(int stream) const { return m_streams[std::size_t(stream)].info; }
  std::int64_t Length(int stream) const { return m_streams[std::size_t(stream)].length; }
  // Appends one chunk of samples (flags: AVIIF_KEYFRAME or 0).
  HRESULT WriteChunk(int stream, const void* data, std::int64_t size, std::int64_t samples, DWORD flags);
  // Writes the indexes and the final header and closes the file; the first error, if any (after
  // which the file holds the chunks written before it, with their indexes, where it could end
  // there).
  HRESULT Finish();
  // Records a failure from outside, between chunks (first error wins): the file is not whole,
  // and every later call fails.
  HRESULT Fail(HRESULT error);
  // The system's error (Win32) of the first file operation that failed; 0 when none did.
  DWORD SystemError() const { return m_systemError; }

  int StreamCount() const { return int(m_streams.size()); }
  int RiffCount() const { return m_segment + 1; }

private:
  struct IndexEntry {
    std::int64_t position { 0 }; // of the chunk header
    DWORD size { 0 };
    bool key { false };
  };
  struct SuperEntry {
    std::int64_t position { 0 };
    DWORD size { 0 };
    DWORD duration { 0 };
  };
  struct Stream {
    AVISTREAMINFOA info {};
    std::vector<std::uint8_t> format;
    DWORD chunkId { 0 };
    DWORD indexId { 0 };
    std::int64_t length { 0 };
    std::int64_t lengthFirstRiff { 0 };
    DWORD maxChunk { 0 };
    std::vector<IndexEntry> segmentEntries; // chunks of the current RIFF
    std::int64_t segmentSamples { 0 };
    std::vector<SuperEntry> super;
  };
  struct Idx1Entry {
    DWORD chunkId { 0 };
    DWORD flags { 0 };
    std::int64_t position { 0 };
    DWORD size { 0 };
  };

  // Fails with AVIERR_FILEWRITE, keeping the thread's last error as the system's reason.
  bool FailWrite();
  bool Write(const void* data, std::int64_t size);
  bool WriteWord(DWORD value);
  bool WriteFourcc(DWORD value) { return WriteWord(value); }
  bool Seek(std::int64_t position);
  bool PatchWord(std::int64_t position, DWORD value);
  // Makes the file at least end bytes long (a step more where that can be had); false with the
  // write failure when it cannot.
  bool Reserve(std::int64_t end);
  // Puts the file pointer back to position after a failed chunk; false when it cannot.
  bool Rewind(std::int64_t position);
  HRESULT StartData();
  std::vector<std::uint8_t> BuildHeader(bool final) const;
  std::int64_t PendingIndexBytes() const;
  HRESULT CloseSegment(bool last);
  HRESULT StartSegment();
  int VideoStream() const;

  HANDLE m_file { nullptr };
  HRESULT m_error { AVIERR_OK };
  DWORD m_systemError { 0 };
  std::int64_t m_riffLimit { kDefaultRiffLimit };
  std::vector<Stream> m_streams;
  bool m_dataStarted { false };
  bool m_finished { false };
  std::int64_t m_position { 0 };
  int m_segment { 0 };
  std::int64_t m_riffPosition { 0 };
  std::int64_t m_moviPosition { 0 };
  std::int64_t m_headerBytes { 0 };
  // The end the file has been made to reach ahead of the chunks.
  std::int64_t m_reserved { 0 };
  // The failure left the file at the end of a whole chunk (or before the first): Finish can
  // still write the indexes and the header.
  bool m_closable { false };
  std::vector<Idx1Entry> m_idx1;
};
