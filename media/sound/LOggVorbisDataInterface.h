#pragma once
// LOggVorbisDataInterface: the byte source that the Ogg Vorbis decoder reads from. Its four
// operations are handed to the decoding library as its read, seek, close and tell callbacks,
// with the library's result conventions. The show-file stream implements it over the sound
// stored in a show file; LOggVorbisDataFile over a file on disk.
//
// A source is used by one thread at a time; implementations that share their data with other
// threads take their own lock in each operation.

#include <cstddef>
#include <cstdint>

// The library's header would otherwise define unused static callback tables in every file.
#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

// Origins of Seek; the values are those of the C library's fseek.
enum class LOggVorbisSeekOrigin : int { Begin = 0, Current = 1, End = 2 };

class LOggVorbisDataInterface {
public:
  virtual ~LOggVorbisDataInterface() = default;

  // Fills buffer with up to count items of size bytes from the current position and advances
  // it; returns the number of whole items read, 0 at the end or on a failure.
  virtual std::size_t Read(void* buffer, std::size_t size, std::size_t count);
  // Moves the position by a 64-bit offset from origin (0 start, 1 current, 2 end); 0 on
  // success, -1 on failure or when the source cannot seek.
  virtual int Seek(std::int64_t offset, int origin);
  // Ends the use of the source; 0 on success. The library calls it when the decoder is cleared.
  virtual int Close();
  // The current position in bytes, -1 on failure. 64 bits wide, so that sources of 2 GiB and
  // more report their position correctly.
  virtual std::int64_t Tell();

  // ov_open_callbacks over this source with the four callbacks below; the library's result
  // (negative on failure). The source must outlive the decoder state it opened.
  int OpenVorbisFile(OggVorbis_File* state);
};

// The callbacks given to the library; source is the LOggVorbisDataInterface.
std::size_t ov_read_cb(void* buffer, std::size_t size, std::size_t count, void* source);
int ov_seek_cb(void* source, ogg_int64_t offset, int origin);
int ov_close_cb(void* source);
long ov_tell_cb(void* source);
