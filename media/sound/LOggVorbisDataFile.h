#pragma once
// LOggVorbisDataFile: an Ogg Vorbis byte source over a file on disk. It owns the FILE it
// holds and closes it when it is destroyed or another file is attached. Positions are 64-bit,
// so files of 2 GiB and more are read and sought in full.

#include <cstdio>

#include "media/sound/LOggVorbisDataInterface.h"

class LOggVorbisDataFile : public LOggVorbisDataInterface {
public:
  LOggVorbisDataFile() = default;
  ~LOggVorbisDataFile() override;
  LOggVorbisDataFile(const LOggVorbisDataFile&) = delete;
  LOggVorbisDataFile& operator=(const LOggVorbisDataFile&) = delete;

  // Opens name for reading in binary mode; false when it cannot be opened.
  bool Open(const char* name);
  // Closes the current file, then takes over file; false for a null file.
  bool Attach(std::FILE* file);
  bool IsOpen() const { return m_file != nullptr; }

  std::size_t Read(void* buffer, std::size_t size, std::size_t count) override;
  int Seek(std::int64_t offset, int origin) override;
  // Closing without a file succeeds; otherwise 0 when fclose succeeded, -1 when it failed.
  int Close() override;
  std::int64_t Tell() override;

private:
  std::FILE* m_file { nullptr };
};
